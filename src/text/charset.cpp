/*
 * Converts between code page 852, in which the program holds its text, and the character set of
 * the locale or of file names. Charset works out once, through iconv, how each of the 256 bytes is
 * written in a target set, with a flag saying whether that form is exact. TextDecoder goes the
 * other way one byte at a time, through Utf8Reader for UTF-8 or iconv to UTF-32LE for other sets,
 * and maps each code point back with cp852FromCodePoint. The path helpers use the charset given to
 * setFileNameCharset, else localeCharset, so they see the user's locale only after initLocale has
 * run.
 */
#include "text/charset.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <utility>

namespace platform {
namespace {

// Polish letters by their base letter, for a charset that lacks them, so the
// result does not depend on the C library's transliteration of the locale.
struct Fallback {
    unsigned char cp852;
    char ascii;
};
// Charset's constructor scans this table only for bytes that do not convert exactly; two entries
// give 'z' and two give 'Z'.
constexpr Fallback kPolish[] = {
    {165, 'a'}, {134, 'c'}, {169, 'e'}, {136, 'l'}, {228, 'n'}, {162, 'o'},
    {152, 's'}, {171, 'z'}, {190, 'z'}, {164, 'A'}, {143, 'C'}, {168, 'E'},
    {157, 'L'}, {227, 'N'}, {224, 'O'}, {151, 'S'}, {141, 'Z'}, {189, 'Z'},
};

// The nine letters of the program's texts.
constexpr unsigned char kTextLetters[] = {165, 134, 169, 136, 228, 162, 152, 171, 190};

// Only these exact spellings count; "Utf-8" or a name with a suffix such as //TRANSLIT is not
// UTF-8 here.
bool utf8Name(const std::string &n) {
    return n == "UTF-8" || n == "utf8" || n == "UTF8" || n == "utf-8";
}

// One conversion of in through cd; false on any failure or partial input.
bool convert(iconv_t cd, std::string_view in, std::string &out) {
    // Resets the shift state, because the constructor reuses one descriptor for all 256 bytes and
    // a state left by one byte must not carry into the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *src = const_cast<char *>(in.data());
    std::size_t left = in.size();
    // E2BIG only means this buffer filled, so each pass appends what it produced and the loop goes
    // on with the rest of the input.
    char buf[64];
    out.clear();
    while (left > 0) {
        char *dst = buf;
        std::size_t room = sizeof buf;
        std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, dst - buf);
        // Any other error ends the conversion with false, though out keeps what was produced
        // before it.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG)
            return false;
        // glibc counts irreversible conversions: a transliteration, not exact
        if (r != static_cast<std::size_t>(-1) && r > 0)
            return false;
    }
    // With null input, iconv writes whatever closing shift sequence a stateful target needs.
    char *dst = buf;
    std::size_t room = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buf, dst - buf);
    return true;
}

// Read only while fileCharsetSet is true; otherwise the locale's charset is used.
std::string fileCharset;
bool fileCharsetSet = false;

bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

namespace {
// Set by initLocale when setlocale(LC_ALL, "") fails; askedLocale then looks for the category
// whose locale is missing.
bool gLocaleFailed = false;

// The variable a category's locale comes from, by setlocale's order: LC_ALL,
// the category's own, LANG; the first that is set and not empty.
LocaleAsked askedFor(const char *category) {
    // Example: LC_ALL unset, LC_CTYPE empty and LANG=pl_PL.UTF-8 gives {pl_PL.UTF-8, LANG}, since
    // an empty value is skipped.
    for (const char *var : {"LC_ALL", category, "LANG"})
        if (const char *v = std::getenv(var); v && *v)
            return {v, var, false};
    return {"C", "", false};
}
} // namespace

void initLocale() {
    // Must run before askedLocale and localeCharset: the first reads this flag, the second reads
    // the CODESET of the locale set here.
    gLocaleFailed = std::setlocale(LC_ALL, "") == nullptr;
    // Numbers are formatted and parsed in the C form, with a '.' decimal point, whatever the
    // user's locale.
    std::setlocale(LC_NUMERIC, "C");
}

std::string localeGenName(const std::string &name) {
    // Example: "pl_PL.utf8@euro" has its dot at 5 and '@' at 10, so codeset is "utf8" and the
    // result is "pl_PL.UTF-8@euro". A name with no dot, or with a codeset that is not a UTF-8
    // spelling, comes back unchanged.
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return name;
    const std::size_t at = name.find('@', dot);
    const std::string codeset = name.substr(dot + 1, at == std::string::npos ? at : at - dot - 1);
    if (!utf8Name(codeset))
        return name;
    return name.substr(0, dot + 1) + "UTF-8" + (at == std::string::npos ? "" : name.substr(at));
}

LocaleAsked askedLocale() {
    LocaleAsked ctype = askedFor("LC_CTYPE");
    // When setlocale succeeded, the character types' request is the answer and missing stays
    // false.
    if (!gLocaleFailed)
        return ctype;
    // Each category is tried alone with newlocale, in this order; the first one that cannot be
    // loaded is the one reported as missing.
    static const std::pair<int, const char *> kCategories[] = {
        {LC_CTYPE_MASK, "LC_CTYPE"},
        {LC_COLLATE_MASK, "LC_COLLATE"},
        {LC_MESSAGES_MASK, "LC_MESSAGES"},
        {LC_MONETARY_MASK, "LC_MONETARY"},
        {LC_NUMERIC_MASK, "LC_NUMERIC"},
        {LC_TIME_MASK, "LC_TIME"},
        {LC_PAPER_MASK, "LC_PAPER"},
        {LC_NAME_MASK, "LC_NAME"},
        {LC_ADDRESS_MASK, "LC_ADDRESS"},
        {LC_TELEPHONE_MASK, "LC_TELEPHONE"},
        {LC_MEASUREMENT_MASK, "LC_MEASUREMENT"},
        {LC_IDENTIFICATION_MASK, "LC_IDENTIFICATION"},
    };
    for (const auto &[mask, category] : kCategories) {
        LocaleAsked a = askedFor(category);
        locale_t l = ::newlocale(mask, a.name.c_str(), nullptr);
        if (l) {
            ::freelocale(l);
            continue;
        }
        a.missing = true;
        return a;
    }
    ctype.missing = true; // setlocale failed on none of them alone
    return ctype;
}

std::string localeCharset() {
    // The result follows the LC_CTYPE set by initLocale; if initLocale has not run or setlocale
    // failed, it is the C locale's codeset (ANSI_X3.4-1968 on glibc).
    const char *c = nl_langinfo(CODESET);
    return c ? c : "";
}

bool isCp852(const std::string &n) {
    return n == "CP852" || n == "IBM852" || n == "cp852" || n == "852";
}

// Each byte is settled by the first of these that works: exact conversion; ASCII as itself when
// iconv does not know the charset; the Polish fallback letter; iconv's //TRANSLIT output; "?".
// Only the first two mark the byte exact.
Charset::Charset(const std::string &name) : name_(name) {
    iconv_t exact = iconv_open(name.c_str(), "CP852");
    iconv_t translit = iconv_open((name + "//TRANSLIT").c_str(), "CP852");
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        std::string out;
        exact_[b] = false;
        // An empty result counts as failure, so a byte that converts to nothing is never marked
        // exact.
        if (exact != reinterpret_cast<iconv_t>(-1) && convert(exact, {&in, 1}, out) &&
            !out.empty()) {
            exact_[b] = true;
            shown_[b] = out;
            continue;
        }
        // Example: iconv_open fails on an unknown name, so byte 65 is "A" and exact, while byte
        // 200 goes on to the fallback table; translit failed to open as well, so it ends as "?"
        // unless kPolish lists it.
        if (exact == reinterpret_cast<iconv_t>(-1) && b < 128) {
            exact_[b] = true; // a charset iconv does not know: ASCII at least
            shown_[b] = std::string(1, in);
            continue;
        }
        shown_[b] = "?";
        for (const Fallback &f : kPolish)
            if (f.cp852 == b)
                shown_[b] = std::string(1, f.ascii);
        if (shown_[b] != "?")
            continue;
        if (translit != reinterpret_cast<iconv_t>(-1)) {
            // A single call with no flush; any output is taken, irreversible or not, and a failing
            // call leaves "?".
            iconv(translit, nullptr, nullptr, nullptr, nullptr);
            char *src = const_cast<char *>(&in);
            std::size_t left = 1;
            char buf[16];
            char *dst = buf;
            std::size_t room = sizeof buf;
            if (iconv(translit, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) &&
                dst > buf)
                shown_[b].assign(buf, dst - buf);
        }
    }
    if (exact != reinterpret_cast<iconv_t>(-1))
        iconv_close(exact);
    if (translit != reinterpret_cast<iconv_t>(-1))
        iconv_close(translit);
}

// Never fails: every byte has a shown_ string, "?" at worst. The reserve is one byte per input
// byte; a multibyte charset grows out beyond it.
std::string Charset::fromCp852(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text)
        out += shown_[b];
    return out;
}

// Builds into a temporary, so out stays untouched when any byte is not exact; an empty text
// succeeds and leaves out empty.
bool Charset::fromCp852Exactly(std::string_view text, std::string &out) const {
    std::string r;
    for (unsigned char b : text) {
        if (!exact_[b])
            return false;
        r += shown_[b];
    }
    out = std::move(r);
    return true;
}

// True only when all nine letters convert exactly, not through the fallback table or
// transliteration.
bool Charset::showsPolish() const {
    for (unsigned char b : kTextLetters)
        if (!exact_[b])
            return false;
    return true;
}

// The kind is chosen once. Iconv converts to UTF-32LE, which has no byte-order mark, so exactly
// four output bytes make one code point.
TextDecoder::TextDecoder(const std::string &charset) {
    if (charset.empty() || isCp852(charset)) {
        kind_ = Kind::Bytes;
    } else if (utf8Name(charset)) {
        kind_ = Kind::Utf8;
    } else {
        kind_ = Kind::Iconv;
        iconv_t cd = iconv_open("UTF-32LE", charset.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            kind_ = Kind::Bytes; // unknown to iconv: take the bytes as they come
        else
            cd_ = cd;
    }
}

TextDecoder::~TextDecoder() {
    if (cd_)
        iconv_close(static_cast<iconv_t>(cd_));
}

bool TextDecoder::pending() const {
    // In the Bytes kind seq_ is never filled, so nothing is ever pending.
    return kind_ == Kind::Utf8 ? utf8_.pending() : !seq_.empty();
}

void TextDecoder::reset() {
    utf8_ = Utf8Reader();
    seq_.clear();
}

TextDecoder::Step TextDecoder::add(unsigned char b) {
    // A byte counts as taken unless a path says otherwise: Utf8 copies the reader's flag, and
    // Iconv clears it when a sequence breaks on a later byte.
    took_ = true;
    switch (kind_) {
    case Kind::Bytes:
        byte_ = b;
        return Step::Done;
    case Kind::Utf8: {
        Utf8Reader::Step s = utf8_.add(b);
        took_ = utf8_.tookByte();
        if (s == Utf8Reader::Step::NeedMore)
            return Step::NeedMore;
        if (s == Utf8Reader::Step::Invalid)
            return Step::Invalid;
        // A code point the page lacks gives -1 here, still with Done.
        byte_ = cp852FromCodePoint(utf8_.codePoint());
        return Step::Done;
    }
    case Kind::Iconv:
        break;
    }
    // The whole pending sequence is converted again each time a byte is added, so no partial
    // output has to be kept between calls.
    seq_ += static_cast<char>(b);
    iconv_t cd = static_cast<iconv_t>(cd_);
    char *src = seq_.data();
    std::size_t left = seq_.size();
    unsigned char buf[8];
    char *dst = reinterpret_cast<char *>(buf);
    std::size_t room = sizeof buf;
    std::size_t r = iconv(cd, &src, &left, &dst, &room);
    std::size_t produced = sizeof buf - room;
    // EINVAL with nothing produced is an incomplete sequence at the end of the input: keep the
    // bytes and wait for more.
    if (r == static_cast<std::size_t>(-1) && errno == EINVAL && produced == 0)
        return Step::NeedMore;
    // Example: a two-byte character whose second byte is bad fails with EILSEQ while seq_ holds 2
    // bytes, so took_ becomes false and the caller feeds that second byte again as a possible new
    // start.
    if (r == static_cast<std::size_t>(-1) || produced < 4) {
        // A byte after the first may begin the next character.
        took_ = seq_.size() == 1;
        seq_.clear();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (r != static_cast<std::size_t>(-1))
            return Step::NeedMore; // a shift sequence, no character yet
        return Step::Invalid;
    }
    seq_.clear();
    // buf[3] is widened before the shift by 24, so its high bit never goes through a signed int.
    char32_t cp = buf[0] | (buf[1] << 8) | (buf[2] << 16) | (static_cast<char32_t>(buf[3]) << 24);
    byte_ = cp852FromCodePoint(cp);
    return Step::Done;
}

std::string toCp852(std::string_view text, const std::string &charset) {
    TextDecoder d(charset);
    std::string out;
    auto step = [&](unsigned char b) {
        switch (d.add(b)) {
        case TextDecoder::Step::NeedMore:
            return;
        case TextDecoder::Step::Done:
            // A code point the page lacks (-1) becomes '?', like a broken sequence.
            out += d.byte() < 0 ? '?' : static_cast<char>(d.byte());
            return;
        case TextDecoder::Step::Invalid:
            out += '?';
            return;
        }
    };
    // A byte not taken is fed once more, and once is enough: a sequence that has just started
    // always takes its first byte.
    for (unsigned char b : text) {
        step(b);
        if (!d.tookByte())
            step(b);
    }
    // Text that ends partway through a character adds one '?' for the whole unfinished sequence.
    if (d.pending())
        out += '?';
    return out;
}

void setFileNameCharset(const std::string &charset) {
    // An empty charset clears the flag, so converted and pathToShow go back to the locale's
    // charset.
    fileCharset = charset;
    fileCharsetSet = !charset.empty();
}

namespace {
// The name in the file names' charset, when it converts exactly.
bool converted(const std::string &name, std::string &out) {
    // False means the name is used as it is: a pure ASCII name, file names already in code page
    // 852, or a name that does not convert exactly.
    std::string cs = fileCharsetSet ? fileCharset : localeCharset();
    bool ascii = true;
    for (unsigned char b : name)
        ascii = ascii && b < 128;
    if (ascii || isCp852(cs))
        return false;
    // One Charset is kept across calls and rebuilt only when the charset name changes, because
    // building one runs all 256 bytes through iconv.
    static std::string cachedName;
    static Charset *cached = nullptr;
    if (!cached || cachedName != cs) {
        delete cached;
        cached = new Charset(cs);
        cachedName = cs;
    }
    return cached->fromCp852Exactly(name, out);
}
} // namespace

std::string pathToOpen(const std::string &name) {
    std::string local;
    if (!converted(name, local))
        return name;
    // Both names exist, or neither does: the converted name. Only the raw bytes exist: the raw
    // name.
    if (exists(local) || !exists(name))
        return local;
    return name;
}

std::string pathToCreate(const std::string &name) {
    std::string local;
    return converted(name, local) ? local : name;
}

std::string pathToShow(const std::string &path) {
    std::string cs = fileCharsetSet ? fileCharset : localeCharset();
    // The C locale's charset has no bytes above 127: they are taken as they are.
    bool asIs = isCp852(cs) || cs == "ANSI_X3.4-1968" || cs == "ASCII";
    return asIs ? path : toCp852(path, cs);
}

std::string fullPathToShow(const std::string &name) {
    std::string base;
    // Only the working directory goes through pathToShow, since name is already code page 852.
    // current_path with an error_code throws nothing; on failure it gives an empty path, and the
    // base is then "/".
    if (name.empty() || name[0] != '/') {
        std::error_code e;
        base = pathToShow(std::filesystem::current_path(e).string()) + "/";
    }
    // lexically_normal removes "." and ".." without touching the file system, so "a/../b" becomes
    // the working directory plus "/b".
    return std::filesystem::path(base + name).lexically_normal().string();
}

std::string utf8ToCp852(std::string_view text) {
    return toCp852(text, "UTF-8");
}

} // namespace platform

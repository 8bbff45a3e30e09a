#include "render/plan.h"

namespace render {

std::int64_t Ramka(std::int64_t ms, int czestotliwosc) {
    // Whole seconds apart, so that no product can overflow however long the song.
    return ms / 1000 * czestotliwosc + ((ms % 1000) * czestotliwosc + 500) / 1000;
}

Plan Zaplanuj(const Utwor &u, int czestotliwosc) {
    Plan p;
    // The same distinct-sound table as playback builds.
    Rozne r = RozneDzwieki(u.dzwieki);
    p.dzwieki = std::move(r.nazwy);
    std::int64_t ms = 0;
    for (std::size_t i = 0; i < u.dzwieki.size(); ++i) {
        p.nuty.push_back({Ramka(ms, czestotliwosc), r.indeksy[i]});
        if (u.pauzy[i] == kKoniecUtworu)
            break;
        ms += u.pauzy[i];
    }
    p.koniecPauz = Ramka(ms, czestotliwosc);
    return p;
}

} // namespace render

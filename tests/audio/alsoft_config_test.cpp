// The OpenAL Soft configuration the program reads before it opens a device.
#include <gtest/gtest.h>

#include "audio/alsoft_config.h"

// Each case gives a configuration text, whether a period setting (period_size or periods) with a
// value is found, and the channels value in lower case. The cases show that period settings count
// in any section but channels only at the top or in [general], in any letter case. They also show
// that comments are cut, the last channels line wins, and nothing is taken after a line such as
// "[broken".
TEST(AlsoftConfig, ParsesWhatTheOutputDependsOn) {
    struct Case {
        const char *text;
        bool periodSet;
        const char *channels;
    } cases[] = {
        {"", false, ""},
        {"period_size = 512\n", true, ""},
        {"[pulse]\nPeriods=2\n", true, ""},
        {"period_size =\n# periods = 3\n", false, ""},
        {"channels = Stereo\n", false, "stereo"},
        {"[General]\r\nchannels=mono # here\r\n", false, "mono"},
        {"[alsa]\nchannels = quad\n", false, ""},
        {"channels = stereo\nchannels = surround51\n", false, "surround51"},
        {"[alsa]\n[general]\n  CHANNELS\t=  stereo  \nperiod_size=256", true, "stereo"},
        {"no equals sign\n[broken\nchannels = mono", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        audiere::AlsoftFacts f = audiere::parseAlsoftConfig(c.text);
        EXPECT_EQ(f.periodSet, c.periodSet);
        EXPECT_EQ(f.channels, c.channels);
    }
}

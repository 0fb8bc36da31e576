#pragma once
// Standard MIDI Files written by tests: plain C++, for unit and desktop tests alike.
//
//   testing_support::MidiWriter midi;           // format 0, 480 ticks per quarter note
//   midi.tempo(0, 1000000);                     // 60 beats a minute from the start
//   midi.message(0, {0xC0, 79});                // channel 1: ocarina
//   midi.message(0, {0x90, 69, 127});           // A4 on
//   midi.message(480, {0x80, 69, 0});           // off a quarter note (here a second) later
//   std::string bytes = midi.bytes();

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support
{

class MidiWriter
{
public:
    explicit MidiWriter(int ticksPerQuarter = 480) : ticksPerQuarter_(ticksPerQuarter) {}

    int ticksPerQuarter() const { return ticksPerQuarter_; }

    // A message (status byte first) at `tick`; messages at one tick keep their order.
    MidiWriter& message(std::uint32_t tick, std::initializer_list<int> bytes)
    {
        std::string body;
        for (int b : bytes)
            body += static_cast<char>(b);
        events_.push_back({tick, body});
        return *this;
    }

    // Microseconds per quarter note from `tick` on.
    MidiWriter& tempo(std::uint32_t tick, std::uint32_t microsPerQuarter)
    {
        return message(tick, {0xFF, 0x51, 0x03, int(microsPerQuarter >> 16) & 0xFF,
                              int(microsPerQuarter >> 8) & 0xFF, int(microsPerQuarter) & 0xFF});
    }

    // The whole file: header, one track, its end-of-track mark after the last message.
    std::string bytes() const
    {
        std::vector<Timed> sorted = events_;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
        std::string track;
        std::uint32_t last = 0;
        for (const Timed& e : sorted) {
            track += varlen(e.tick - last);
            track += e.body;
            last = e.tick;
        }
        track += varlen(0) + std::string("\xFF\x2F\x00", 3);
        std::string out = "MThd" + be32(6) + be16(0) + be16(1) + be16(ticksPerQuarter_);
        return out + "MTrk" + be32(static_cast<std::uint32_t>(track.size())) + track;
    }

    static std::string varlen(std::uint32_t value)
    {
        std::string out(1, static_cast<char>(value & 0x7F));
        while (value >>= 7)
            out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
        return out;
    }
    static std::string be32(std::uint32_t v)
    {
        return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    }
    static std::string be16(std::uint32_t v) { return {char(v >> 8), char(v)}; }

private:
    struct Timed {
        std::uint32_t tick;
        std::string body;
    };
    int ticksPerQuarter_;
    std::vector<Timed> events_;
};

// A file that sounds one note, `key`, for `seconds`, with instrument `program` on `voices`
// channels in unison (louder than one), at a tempo of `microsPerQuarter`. The ocarina (79) of
// a General MIDI set is close to a sine: its pitch is what a recording hears.
inline std::string midiNote(int key, double seconds, int program = 79, int voices = 1,
                            std::uint32_t microsPerQuarter = 500000)
{
    MidiWriter midi;
    midi.tempo(0, microsPerQuarter);
    const auto ticks = static_cast<std::uint32_t>(
        std::lround(seconds * 1e6 / microsPerQuarter * midi.ticksPerQuarter()));
    for (int channel = 0; channel < voices; ++channel) {
        midi.message(0, {0xC0 | channel, program});
        midi.message(0, {0x90 | channel, key, 127});
        midi.message(ticks, {0x80 | channel, key, 0});
    }
    return midi.bytes();
}

} // namespace testing_support

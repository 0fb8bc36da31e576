#pragma once
// Standard MIDI Files (.mid), read into one time-ordered list of what a synthesizer is told.
//
// Formats 0, 1 and 2 are read; times follow the file's tempo map (or its SMPTE timing) and are
// given in frames of the rate the caller renders at. Every length and value is checked against the
// file: a file that is cut short or holds what no MIDI file may hold is refused with a reason,
// never read past its end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace media::mpv::midi
{

// One message for the synthesizer. Channel messages carry their status byte (kind and channel)
// and up to two data bytes; a system-exclusive message (status 0xF0) points into Song::sysex.
struct Event {
    std::uint64_t frame = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t sysexOffset = 0;
    std::uint32_t sysexLength = 0;

    int kind() const { return status & 0xF0; } // 0x80 note off ... 0xE0 pitch bend, 0xF0 sysex
    int channel() const { return status & 0x0F; }
};

struct Song {
    std::vector<Event> events;       // ordered by frame; at one frame, in the file's order
    std::vector<std::uint8_t> sysex; // the bodies of system-exclusive messages, without F0/F7
    // The frame at which the last track ends (its last event or its end-of-track mark).
    std::uint64_t endFrame = 0;
};

// Longest song accepted: its sound must fit the 4 GiB a WAV header can describe.
constexpr double kLongestSeconds = 3.0 * 3600.0;

// Reads the file in `data`. On success fills `song` and returns true; otherwise returns false and
// says why in `error`.
bool parse(const std::uint8_t* data, std::size_t size, int frameRate, Song& song,
           std::string& error);

} // namespace media::mpv::midi

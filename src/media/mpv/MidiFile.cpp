/*
 * Parses a Standard MIDI File held in memory into a Song whose events are stamped with frame
 * numbers at a given frame rate. parse checks the header and timing division, then hands each MTrk
 * chunk to parseTrack, which collects channel events, whole system-exclusive messages and tempo
 * changes with absolute ticks. In format 2 each track begins where the previous one ended. The
 * events of all tracks are merged and stable-sorted by tick. TempoWalk then turns ticks into
 * seconds along the merged tempo map, and parse multiplies by frameRate and rounds.
 * System-exclusive bodies go into the one song.sysex buffer, and each event refers to its body by
 * offset and length.
 */
#include "media/mpv/MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace media::mpv::midi
{

namespace
{

// A quarter note lasts half a second until the file sets a tempo.
constexpr std::uint32_t kDefaultTempo = 500000; // microseconds per quarter note

// Reads integers big-endian. Each fixed-size read returns false without moving the cursor when too
// few bytes remain.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    std::size_t left() const { return size - pos; }
    bool u8(std::uint8_t& out)
    {
        if (pos >= size)
            return false;
        out = data[pos++];
        return true;
    }
    bool u16(std::uint32_t& out)
    {
        if (left() < 2)
            return false;
        out = (std::uint32_t(data[pos]) << 8) | data[pos + 1];
        pos += 2;
        return true;
    }
    bool u32(std::uint32_t& out)
    {
        if (left() < 4)
            return false;
        out = (std::uint32_t(data[pos]) << 24) | (std::uint32_t(data[pos + 1]) << 16) |
              (std::uint32_t(data[pos + 2]) << 8) | data[pos + 3];
        pos += 4;
        return true;
    }
    // A variable-length quantity: at most four bytes of seven bits each.
    bool varlen(std::uint32_t& out)
    {
        // Seven bits are taken from each byte until one without the high bit. For example, bytes
        // 0x81 0x00 give (1<<7)|0 = 128. A fourth byte that still has the high bit set fails.
        out = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t byte = 0;
            if (!u8(byte))
                return false;
            out = (out << 7) | (byte & 0x7F);
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
};

struct TimedEvent {
    std::uint64_t tick;
    Event event;
};

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsPerQuarter;
};

struct Track {
    std::vector<TimedEvent> events;
    std::vector<TempoChange> tempos;
    std::uint64_t endTick = 0;
};

// Ticks to seconds along the tempo map, for ticks asked in rising order; or at the fixed rate of
// SMPTE timing.
class TempoWalk
{
public:
    // Without SMPTE timing, the default tempo applies until the first change. For example, at
    // division 480 a tick lasts 0.5/480 s.
    TempoWalk(const std::vector<TempoChange>& tempos, std::uint32_t division, double smpte)
        : tempos_(tempos), division_(division), smpte_(smpte > 0),
          secondsPerTick_(smpte > 0 ? smpte : kDefaultTempo / 1e6 / double(division))
    {
    }

    // Folds in every tempo change at or before `tick` and adds the seconds of each finished
    // segment. next_ only moves forward, so calls must not ask for a smaller tick. Example at
    // division 480 with a change to 1,000,000 µs at tick 960: secondsAt(1440) = 960·0.5/480 +
    // 480·1/480 = 2.0 s.
    double secondsAt(std::uint64_t tick)
    {
        while (!smpte_ && next_ < tempos_.size() && tempos_[next_].tick <= tick) {
            segmentSeconds_ += double(tempos_[next_].tick - segmentTick_) * secondsPerTick_;
            segmentTick_ = tempos_[next_].tick;
            secondsPerTick_ = tempos_[next_].microsPerQuarter / 1e6 / double(division_);
            ++next_;
        }
        return segmentSeconds_ + double(tick - segmentTick_) * secondsPerTick_;
    }

private:
    const std::vector<TempoChange>& tempos_;
    std::uint32_t division_;
    bool smpte_;
    double secondsPerTick_;
    std::size_t next_ = 0;
    std::uint64_t segmentTick_ = 0;
    double segmentSeconds_ = 0;
};

// Reads one track chunk's body, its ticks counted from `startTick`.
bool parseTrack(Reader in, std::uint64_t startTick, Track& track, std::vector<std::uint8_t>& sysex,
                std::string& error)
{
    std::uint64_t tick = startTick;
    // The running status is 0 until the first channel message. Meta and system-exclusive events
    // leave it unchanged.
    std::uint8_t running = 0;
    while (in.left() > 0) {
        std::uint32_t delta = 0;
        if (!in.varlen(delta)) {
            error = "a track ends inside an event time";
            return false;
        }
        tick += delta;
        std::uint8_t status = 0;
        if (!in.u8(status)) {
            error = "a track ends after an event time";
            return false;
        }
        if (status == 0xFF) {
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            if (!in.u8(type) || !in.varlen(length) || length > in.left()) {
                error = "a meta event runs past its track";
                return false;
            }
            const std::uint8_t* body = in.data + in.pos;
            in.pos += length;
            if (type == 0x2F) { // end of track: what follows is not played
                track.endTick = tick;
                return true;
            }
            // The tempo is three big-endian bytes of microseconds per quarter note. A zero tempo
            // or a shorter body is ignored.
            if (type == 0x51 && length >= 3) {
                const std::uint32_t tempo =
                    (std::uint32_t(body[0]) << 16) | (std::uint32_t(body[1]) << 8) | body[2];
                if (tempo > 0)
                    track.tempos.push_back({tick, tempo});
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            std::uint32_t length = 0;
            if (!in.varlen(length) || length > in.left()) {
                error = "a system-exclusive message runs past its track";
                return false;
            }
            const std::uint8_t* body = in.data + in.pos;
            in.pos += length;
            // F7 carries a continuation or a raw message; only whole F0 messages are passed on.
            if (status == 0xF0 && length > 1 && body[length - 1] == 0xF7) {
                Event event;
                event.status = 0xF0;
                event.sysexOffset = static_cast<std::uint32_t>(sysex.size());
                event.sysexLength = length - 1;
                sysex.insert(sysex.end(), body, body + length - 1);
                track.events.push_back({tick, event});
            }
            continue;
        }
        std::uint8_t first = 0;
        if (status & 0x80) {
            // F0, F7 and FF were handled above, so any other byte above F0 ends the parse.
            if (status > 0xF0) {
                error = "a system message that a MIDI file cannot hold";
                return false;
            }
            running = status;
            if (!in.u8(first)) {
                error = "a track ends inside a message";
                return false;
            }
        } else {
            // Under running status this byte is already the first data byte, and the previous
            // status is reused.
            if (running == 0) {
                error = "data without a status byte";
                return false;
            }
            first = status;
            status = running;
        }
        Event event;
        event.status = status;
        event.data1 = first;
        const int kind = status & 0xF0;
        // Program change and channel pressure carry one data byte; every other kind reads a second
        // one.
        if (kind != 0xC0 && kind != 0xD0 && !in.u8(event.data2)) {
            error = "a track ends inside a message";
            return false;
        }
        if ((event.data1 | event.data2) & 0x80) {
            error = "a status byte where data belongs";
            return false;
        }
        track.events.push_back({tick, event});
    }
    // No end-of-track mark: the track ends with its last event.
    track.endTick = tick;
    return true;
}

} // namespace

bool parse(const std::uint8_t* data, std::size_t size, int frameRate, Song& song,
           std::string& error)
{
    // The song is reset so that nothing from an earlier parse carries over.
    song = Song{};
    Reader in{data, size};
    std::uint32_t headerLength = 0, format = 0, trackCount = 0, division = 0;
    // 14 bytes is the smallest header: four identifier bytes, a four-byte length and six bytes of
    // fields.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        error = "not a MIDI file";
        return false;
    }
    in.pos = 4;
    if (!in.u32(headerLength) || headerLength < 6 || headerLength > in.left() || !in.u16(format) ||
        !in.u16(trackCount) || !in.u16(division)) {
        error = "a damaged MIDI header";
        return false;
    }
    // Skips any header bytes beyond the six fields read.
    in.pos = 8 + std::size_t(headerLength);
    if (format > 2 || trackCount == 0 || (division & 0x7FFF) == 0) {
        error = "a MIDI header with impossible values";
        return false;
    }

    // Seconds per tick: from SMPTE frames, or per quarter note at the tempo in force.
    double smpteSecondsPerTick = 0;
    if (division & 0x8000) {
        // The high byte holds minus the frame rate as a signed value. For example, division 0xE728
        // gives -(-25) = 25 fps and 0x28 = 40 ticks per frame, so one tick lasts 1/(25·40) = 1 ms.
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0) {
            error = "a MIDI header with impossible timing";
            return false;
        }
        smpteSecondsPerTick = 1.0 / ((fps == 29 ? 29.97 : fps) * ticksPerFrame);
    }

    // The tracks, in the file's order; format 2 plays them one after another.
    std::vector<TimedEvent> all;
    std::vector<TempoChange> tempos;
    std::uint64_t endTick = 0, nextStart = 0;
    std::uint32_t tracksRead = 0;
    // Stops after trackCount tracks or when no whole chunk header remains. Chunks other than MTrk
    // are skipped by their length and not counted.
    while (tracksRead < trackCount && in.left() >= 8) {
        const bool isTrack = std::memcmp(in.data + in.pos, "MTrk", 4) == 0;
        in.pos += 4;
        std::uint32_t length = 0;
        // This read cannot fail, because at least eight bytes were left and only four have been
        // consumed.
        in.u32(length);
        if (length > in.left()) {
            if (isTrack) {
                error = "a track is cut short";
                return false;
            }
            break; // an unknown chunk at the end that is cut short: nothing of ours in it
        }
        if (isTrack) {
            Track track;
            // In format 2 a track's ticks continue from where the previous track ended. For
            // example, after a track ending at tick 1000 the next one starts at 1000. Formats 0
            // and 1 start each track at 0.
            if (!parseTrack(Reader{in.data + in.pos, length}, format == 2 ? nextStart : 0, track,
                            song.sysex, error))
                return false;
            all.insert(all.end(), track.events.begin(), track.events.end());
            tempos.insert(tempos.end(), track.tempos.begin(), track.tempos.end());
            endTick = std::max(endTick, track.endTick);
            nextStart = track.endTick;
            ++tracksRead;
        }
        in.pos += length;
    }
    if (tracksRead == 0) {
        error = "a MIDI file without tracks";
        return false;
    }

    // The sort is stable, so events at the same tick keep the file's order, with earlier tracks
    // first.
    std::stable_sort(all.begin(), all.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });

    // The end lies at or after every event: a song that ends in time has all its events in time.
    TempoWalk walk(tempos, division, smpteSecondsPerTick);
    // The end gets a walk of its own because walk must see ticks in rising order and the end lies
    // after every event.
    const double endSeconds = TempoWalk(tempos, division, smpteSecondsPerTick).secondsAt(endTick);
    // The negated comparison also rejects a NaN result.
    if (!(endSeconds <= kLongestSeconds)) {
        error = "a MIDI file that would play for more than three hours";
        // The song is cleared again because parseTrack has already appended system-exclusive bytes
        // to it.
        song = Song{};
        return false;
    }
    song.events.reserve(all.size());
    for (const TimedEvent& timed : all) {
        Event event = timed.event;
        // Seconds are scaled by frameRate and rounded to the nearest frame. For example, 2.0 s at
        // 48000 gives frame 96000.
        event.frame =
            static_cast<std::uint64_t>(std::llround(walk.secondsAt(timed.tick) * frameRate));
        song.events.push_back(event);
    }
    song.endFrame = static_cast<std::uint64_t>(std::llround(endSeconds * frameRate));
    return true;
}

} // namespace media::mpv::midi

#pragma once
// MIDI files through libmpv: a stream protocol whose streams are the sound of a MIDI file,
// synthesized with FluidSynth and a General MIDI SoundFont as libmpv reads them, served as a WAV
// stream. libmpv then plays a MIDI file like any sound file: volume, pause, seeking, loop, times
// and the end all take the one path.
//
// Nothing of FluidSynth is loaded until the first MIDI file is opened: libfluidsynth is opened
// with dlopen then, on the libmpv thread that opens the stream, and the SoundFont is read with it.
// One synthesizer with its SoundFont is then kept for the next MIDI file.

#include <string>

struct mpv_handle;

namespace media::mpv::midi
{

// Registers the protocol with the player. Loads nothing.
void addStreamProtocol(mpv_handle* mpv);

// Whether `path` names a file that is played as MIDI (by its suffix, any letter case).
bool isMidiPath(const char* path);

// The address under which the protocol serves the local MIDI file at `path`.
std::string streamUrl(const char* path);

} // namespace media::mpv::midi

#include "TrackerModules.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>

namespace testmedia {

namespace {

// The song: notes on channel 0, given in semitones above the format's base note.
struct Note {
    int row;
    int semitone;
};
constexpr Note Notes[] = {{0, 0}, {16, 4}, {32, 7}, {48, 12}};
constexpr int Rows = 64;
constexpr int SampleLength = 64; // two periods of a sine, looped whole
constexpr int C5Speed = 8363;

const Note* NoteAt(int row) {
    for (const Note& note : Notes)
        if (note.row == row)
            return &note;
    return nullptr;
}

// Little- and big-endian fields, text padded to its width, and alignment.
class Writer {
public:
    void U8(int value) { fData.append(char(value)); }
    void Le16(int value) {
        U8(value & 0xFF);
        U8(value >> 8 & 0xFF);
    }
    void Le32(std::uint32_t value) {
        Le16(int(value & 0xFFFF));
        Le16(int(value >> 16));
    }
    void Be16(int value) {
        U8(value >> 8 & 0xFF);
        U8(value & 0xFF);
    }
    void Text(std::string_view text, int width, char pad = '\0') {
        for (int i = 0; i < width; ++i)
            U8(i < int(text.size()) ? text[i] : pad);
    }
    void Fill(int count, int value) {
        for (int i = 0; i < count; ++i)
            U8(value);
    }
    void Align(int multiple) {
        while (fData.size() % multiple)
            U8(0);
    }
    void PatchLe16(int at, int value) {
        fData[at] = char(value & 0xFF);
        fData[at + 1] = char(value >> 8 & 0xFF);
    }
    // Signed 8-bit sample data, or unsigned (offset by 128).
    void Sample(bool isSigned) {
        for (int i = 0; i < SampleLength; ++i) {
            const int value =
                int(std::lround(100 * std::sin(4 * std::numbers::pi * i / SampleLength)));
            U8(isSigned ? value : value + 128);
        }
    }
    int Size() const { return int(fData.size()); }
    const QByteArray& Data() const { return fData; }

private:
    QByteArray fData;
};

QByteArray Mod() {
    constexpr int Periods[] = {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, 214};
    Writer w;
    w.Text("tonvale test", 20);
    for (int sample = 1; sample <= 31; ++sample) {
        const bool used = sample == 1;
        w.Text(used ? "sine" : "", 22);
        w.Be16(used ? SampleLength / 2 : 0); // lengths in words
        w.U8(0);                             // finetune
        w.U8(used ? 64 : 0);                 // volume
        w.Be16(0);                           // loop start
        w.Be16(used ? SampleLength / 2 : 1); // loop length; 1 = no loop
    }
    w.U8(1);   // song length
    w.U8(127); // restart position
    w.Fill(128, 0);
    w.Text("M.K.", 4);
    for (int row = 0; row < Rows; ++row)
        for (int channel = 0; channel < 4; ++channel) {
            const Note* note = channel == 0 ? NoteAt(row) : nullptr;
            const int period = note ? Periods[note->semitone] : 0;
            w.U8(period >> 8); // sample number's high nibble 0
            w.U8(period & 0xFF);
            w.U8(note ? 1 << 4 : 0); // sample 1, no effect
            w.U8(0);
        }
    w.Sample(true);
    return w.Data();
}

// S3M and STM store a note as octave and semitone in one byte.
int OctaveNote(int octave, int semitone) {
    return (octave + semitone / 12) << 4 | semitone % 12;
}

QByteArray S3m() {
    constexpr int Orders = 2;
    Writer w;
    w.Text("tonvale test", 28);
    w.U8(0x1A);
    w.U8(16); // module
    w.Le16(0);
    w.Le16(Orders);
    w.Le16(1);      // samples
    w.Le16(1);      // patterns
    w.Le16(0);      // flags
    w.Le16(0x1320); // made with Scream Tracker 3.20
    w.Le16(2);      // unsigned samples
    w.Text("SCRM", 4);
    w.U8(64);   // global volume
    w.U8(6);    // speed
    w.U8(125);  // tempo
    w.U8(0xB0); // stereo, master volume 48
    w.U8(0);
    w.U8(0); // no panning table
    w.Fill(10, 0);
    w.U8(0); // channel 1: left 1
    w.U8(8); // channel 2: right 1
    w.Fill(30, 255);
    w.U8(0); // orders: pattern 0, then the end of the song
    w.U8(255);
    const int samplePointer = w.Size();
    w.Le16(0);
    const int patternPointer = w.Size();
    w.Le16(0);

    w.Align(16);
    w.PatchLe16(samplePointer, w.Size() / 16);
    const int sampleHeader = w.Size();
    w.U8(1); // PCM sample
    w.Text("sine.raw", 12);
    w.Fill(3, 0); // data pointer, patched below
    w.Le32(SampleLength);
    w.Le32(0);            // loop start
    w.Le32(SampleLength); // loop end
    w.U8(64);             // volume
    w.U8(0);
    w.U8(0); // not packed
    w.U8(1); // looped
    w.Le32(C5Speed);
    w.Fill(12, 0);
    w.Text("sine", 28);
    w.Text("SCRS", 4);

    w.Align(16);
    w.PatchLe16(patternPointer, w.Size() / 16);
    const int patternStart = w.Size();
    w.Le16(0); // packed length, patched below
    for (int row = 0; row < Rows; ++row) {
        if (const Note* note = NoteAt(row)) {
            w.U8(0x20); // channel 0: note and instrument follow
            w.U8(OctaveNote(4, note->semitone));
            w.U8(1);
        }
        w.U8(0); // end of row
    }
    w.PatchLe16(patternStart, w.Size() - patternStart);

    w.Align(16);
    w.PatchLe16(sampleHeader + 14, w.Size() / 16); // low word of the data pointer
    w.Sample(false);
    return w.Data();
}

QByteArray Stm() {
    constexpr int HeaderSize = 48 + 31 * 32 + 128 + Rows * 4 * 4;
    constexpr int SampleOffset = (HeaderSize + 15) / 16 * 16;
    Writer w;
    w.Text("tonvale test", 20);
    w.Text("!Scream!", 8);
    w.U8(0x1A);
    w.U8(2); // module
    w.U8(2); // version 2.21
    w.U8(21);
    w.U8(0x60); // speed 6
    w.U8(1);    // patterns
    w.U8(64);   // global volume
    w.Fill(13, 0);
    for (int sample = 1; sample <= 31; ++sample) {
        const bool used = sample == 1;
        w.Text(used ? "sine.raw" : "", 12);
        w.U8(0);
        w.U8(0);
        w.Le16(used ? SampleOffset / 16 : 0);
        w.Le16(used ? SampleLength : 0);
        w.Le16(0);                            // loop start
        w.Le16(used ? SampleLength : 0xFFFF); // loop end; 0xFFFF = no loop
        w.U8(used ? 64 : 0);                  // volume
        w.U8(0);
        w.Le16(C5Speed);
        w.Fill(6, 0);
    }
    w.U8(0); // orders: pattern 0, then the end of the song
    w.Fill(127, 99);
    for (int row = 0; row < Rows; ++row)
        for (int channel = 0; channel < 4; ++channel) {
            const Note* note = channel == 0 ? NoteAt(row) : nullptr;
            w.U8(note ? OctaveNote(2, note->semitone) : 0xFF);
            w.U8(note ? 1 << 3 : 1); // instrument 1 (<< 3) and volume's low bits
            w.U8(0x80);              // volume's high bits: 64 with a note, 65 (none) without
            w.U8(0);
        }
    w.Align(16);
    w.Sample(true);
    return w.Data();
}

QByteArray Mtm() {
    constexpr int Channels = 2;
    Writer w;
    w.Text("MTM", 3);
    w.U8(0x10); // version 1.0
    w.Text("tonvale test", 20);
    w.Le16(1); // tracks
    w.U8(0);   // last pattern
    w.U8(0);   // last order
    w.Le16(0); // comment length
    w.U8(1);   // samples
    w.U8(0);
    w.U8(Rows);
    w.U8(Channels);
    w.U8(3); // pan left
    w.U8(12);
    w.Fill(30, 0);
    w.Text("sine", 22);
    w.Le32(SampleLength);
    w.Le32(0);            // loop start
    w.Le32(SampleLength); // loop end
    w.U8(0);              // finetune
    w.U8(64);             // volume
    w.U8(0);              // 8-bit
    w.Fill(128, 0);       // orders
    for (int row = 0; row < Rows; ++row) {
        const Note* note = NoteAt(row);
        w.U8(note ? (24 + note->semitone) << 2 : 0); // note, instrument's high bits 0
        w.U8(note ? 1 << 4 : 0);                     // instrument 1, no effect
        w.U8(0);
    }
    w.Le16(1); // pattern 0: channel 0 plays track 1, the others nothing
    w.Fill(31 * 2, 0);
    w.Sample(false);
    return w.Data();
}

QByteArray Ult() {
    constexpr int Channels = 2;
    Writer w;
    w.Text("MAS_UTrack_V00", 14);
    w.U8('4'); // version 1.6
    w.Text("tonvale test", 32, ' ');
    w.U8(0); // no message
    w.U8(1); // samples
    w.Text("sine", 32, ' ');
    w.Text("sine.raw", 12, ' ');
    w.Le32(0);            // loop start
    w.Le32(SampleLength); // loop end
    w.Le32(0);            // data start
    w.Le32(SampleLength); // data end
    w.U8(255);            // volume
    w.U8(8);              // looped
    w.Le16(C5Speed);
    w.Le16(0); // finetune
    w.U8(0);   // orders: pattern 0, then the end of the song
    w.Fill(255, 0xFF);
    w.U8(Channels - 1);
    w.U8(0); // one pattern
    w.U8(3); // pan left
    w.U8(12);
    for (int row = 0; row < Rows; ++row) {
        const Note* note = NoteAt(row);
        w.U8(note ? 37 + note->semitone : 0);
        w.U8(note ? 1 : 0);
        w.Fill(3, 0); // no effects
    }
    w.U8(0xFC); // channel 1: one empty event repeated for the whole pattern
    w.U8(Rows);
    w.Fill(5, 0);
    w.Sample(true);
    return w.Data();
}

} // namespace

QByteArray TrackerModule(const QString& kind) {
    if (kind == "mod")
        return Mod();
    if (kind == "s3m")
        return S3m();
    if (kind == "stm")
        return Stm();
    if (kind == "mtm")
        return Mtm();
    if (kind == "ult")
        return Ult();
    return {};
}

} // namespace testmedia

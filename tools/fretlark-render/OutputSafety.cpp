/*
 * Decides whether the output paths of a run may be written. outputsAreSafe gathers the outputs of
 * all inputs and stops at the first that is an input, the state file, a path claimed by an earlier
 * output, or an existing file that mayReplace does not recognise. Recognition goes by name or by
 * two INFO texts: renderMarks supplies them, and isRenderOf reads them back through headerInfo and
 * infoTexts, so both must keep the same wording.
 */
#include "OutputSafety.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

namespace fretlark::render
{
namespace
{
constexpr auto tool = "fretlark-render";

// Holds the file name without its folder, so an input moved elsewhere still matches its earlier
// renders.
juce::String renderedFrom (const juce::File& input) { return "rendered from " + input.getFileName(); }

// One file under two paths (a link, or "a/../b") is still one file.
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    struct stat first
    {
    }, second{};
    return stat (a.getFullPathName().toRawUTF8(), &first) == 0 && stat (b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

juce::uint32 littleEndian32 (const juce::uint8* bytes)
{
    return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16)
           | ((juce::uint32) bytes[3] << 24);
}

// The texts of a RIFF INFO list held in the bytes, by their four-letter keys.
juce::StringPairArray infoTexts (const juce::uint8* list, size_t size)
{
    juce::StringPairArray texts;
    // The list opens with the four bytes "INFO", so entries start at 4: a key, a 32-bit length,
    // the text, and a pad byte when the length is odd. A 5-byte text advances by 8 + 5 + 1 = 14.
    for (size_t at = 4; at + 8 <= size;)
    {
        const auto length = (size_t) littleEndian32 (list + at + 4);
        if (length > size - at - 8)
            break;
        const auto* text = reinterpret_cast<const char*> (list + at + 8);
        texts.set (juce::String (reinterpret_cast<const char*> (list + at), 4),
                   juce::String::fromUTF8 (text, (int) strnlen (text, length)));
        at += 8 + length + (length & 1);
    }
    return texts;
}

// Our writer puts the INFO list before the samples, in the header's first
// few kilobytes; a file with none there is no render of ours.
juce::StringPairArray headerInfo (const juce::File& file)
{
    juce::MemoryBlock header;
    juce::FileInputStream stream (file);
    if (stream.failedToOpen() || stream.readIntoMemoryBlock (header, 65536) < 12)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (header.getData());
    const auto size = header.getSize();
    if (std::memcmp (bytes + 8, "WAVE", 4) != 0
        || (std::memcmp (bytes, "RIFF", 4) != 0 && std::memcmp (bytes, "RF64", 4) != 0))
        return {};

    // Chunks follow the 12-byte RIFF header; a 16-byte chunk at 12 puts the next at 12 + 8 + 16 =
    // 36. The bound covers the list type read at at + 8 and keeps size - at - 8 from wrapping
    // below zero.
    for (size_t at = 12; at + 12 <= size;)
    {
        const auto length = (size_t) littleEndian32 (bytes + at + 4);
        if (std::memcmp (bytes + at, "data", 4) == 0 || length > size - at - 8)
            break;
        if (std::memcmp (bytes + at, "LIST", 4) == 0 && std::memcmp (bytes + at + 8, "INFO", 4) == 0)
            return infoTexts (bytes + at + 8, length);
        at += 8 + length + (length & 1);
    }
    return {};
}

struct Output
{
    juce::File file;
    // Points into options.files, which must stay alive and unchanged while the outputs are in use.
    const FileTargets* targets;
};

std::vector<Output> everyOutput (const RenderOptions& options)
{
    std::vector<Output> outputs;
    for (const auto& targets : options.files)
        for (const auto& file : { targets.outputs.audio, targets.outputs.midi, targets.outputs.picture })
            if (file != juce::File())
                outputs.push_back ({ file, &targets });
    return outputs;
}

bool mayReplace (const Output& output)
{
    const auto& input = output.targets->input;
    // The marks are looked up in the WAV file even when the output is the MIDI file or the
    // picture. Under a name that is not the default one, an existing take.mid without a marked
    // take.wav beside it is refused.
    return ! output.file.exists() || isDefaultOutputName (output.file, input)
           || isRenderOf (output.targets->outputs.audio, input);
}
} // namespace

juce::StringPairArray renderMarks (const juce::File& input)
{
    juce::StringPairArray marks;
    marks.set (juce::WavAudioFormat::riffInfoSoftware, tool);
    marks.set (juce::WavAudioFormat::riffInfoComment2, renderedFrom (input));
    return marks;
}

bool isRenderOf (const juce::File& file, const juce::File& input)
{
    const auto info = headerInfo (file);
    return info[juce::WavAudioFormat::riffInfoSoftware] == tool
           && info[juce::WavAudioFormat::riffInfoComment2] == renderedFrom (input);
}

bool outputsAreSafe (const RenderOptions& options, juce::String& error)
{
    const auto outputs = everyOutput (options);

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& output = outputs[i];
        const auto path = output.file.getFullPathName();

        // Each output is held against the inputs of the whole run: with guitar.wav and
        // guitar-fretlark.wav rendered in one folder, the first would overwrite the second, and
        // mayReplace would accept that by its default name.
        for (const auto& targets : options.files)
        {
            if (sameFile (output.file, targets.input))
            {
                error = "the output " + path + " would overwrite the input " + targets.input.getFullPathName()
                        + "; give --output another name";
                return false;
            }
        }
        if (options.state != juce::File() && sameFile (output.file, options.state))
        {
            error = "the output " + path + " would overwrite the state " + options.state.getFullPathName()
                    + "; give --output another name";
            return false;
        }

        // Looking only at earlier outputs meets each pair once. guitar.wav and guitar.mid in one
        // folder clash here, since both give guitar-fretlark.wav.
        for (size_t j = 0; j < i; ++j)
        {
            if (sameFile (outputs[j].file, output.file))
            {
                error = outputs[j].targets->input.getFullPathName() + " and " + output.targets->input.getFullPathName()
                        + " would both write " + path + "; render them into different folders or rename one";
                return false;
            }
        }

        if (! mayReplace (output))
        {
            error = path + " already exists and is no earlier output of " + output.targets->input.getFileName()
                    + "; move it away or give --output another name";
            return false;
        }
    }
    return true;
}
} // namespace fretlark::render

/*
 * Runs the renderer as a child process with command lines it has to refuse, and checks the exit
 * code, the single error line and that the output folder stays empty. The refusals come from a
 * table; for each row a new scratch folder is filled with inputs, the row's "@" names are turned
 * into paths in it, and only then does the renderer start. The "@" names in the table and the
 * files made during setup therefore have to agree. Separate tests cover a WAV file whose header
 * overstates its length, a render stopped half-way, and the help text.
 */
#include "RendererProcess.h"
#include "../helpers/StateBuilder.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
    // The table is built before any scratch folder exists, so a row can only name its files
    // symbolically; the real paths are filled in once the row has a folder.
    struct BadInvocation
    {
        const char* name;
        juce::StringArray arguments;   // "@name" stands for a file of the scratch folder
        int exitCode;
        const char* message;           // a part of the one line the renderer prints
    };

    // Every output at once, into out/, so a test can see that none is left behind.
    const juce::StringArray allOutputs { "-o", "@out/render.wav", "--gain-csv", "@out/gain.csv",
                                         "--gain-png", "@out/gain.png", "--state-out", "@out/state.bin" };

    // The argument list is taken by value, so appending changes only this copy. The outputs go
    // last, which means an option left without its value would be followed by "-o". That is why
    // the "mix without value" row spells out its own list with --mix at the very end.
    juce::StringArray withAllOutputs (juce::StringArray args)
    {
        args.addArray (allOutputs);
        return args;
    }

    void writeBytes (const juce::File& file, const stateBuilder::Bytes& bytes)
    {
        file.replaceWithData (bytes.data(), bytes.size());
    }

    // Lays out every input the table refers to. The names missing.wav, missing.state, Missing.vst3
    // and nowhere are left out, because their rows rely on them not being there.
    void prepareInputs (const ScratchFolder& scratch)
    {
        // This folder has to exist before the renderer runs: a missing output folder is an error
        // of its own (exit code 6), and most rows expect a different one.
        scratch.file ("out").createDirectory();

        // A new AudioBuffer holds undefined samples until it is cleared. 4800 samples at 48 kHz
        // are a tenth of a second, enough for a valid file.
        juce::AudioBuffer<float> stereo (2, 4800), threeChannels (3, 4800);
        stereo.clear();
        threeChannels.clear();
        writeWav (scratch.file ("in48k.wav"), stereo, 48000.0);
        writeWav (scratch.file ("three.wav"), threeChannels, 48000.0);
        scratch.file ("text.wav").replaceWithText ("this is not audio\n");

        // A folder that looks like a bundle, with a library inside that is not one.
        const auto fake = scratch.file ("Fake.vst3/Contents/x86_64-linux/Fake.so");
        // Writing a file does not create the folders above it, so they are made first.
        fake.getParentDirectory().createDirectory();
        fake.replaceWithText ("not a shared library");

        // The byte count leaves out the terminating zero, so the file holds just the 20 characters
        // of the text.
        const auto garbage = juce::String ("garbage, not a state");
        scratch.file ("garbage.state").replaceWithData (garbage.toRawUTF8(), garbage.getNumBytesAsUTF8());
        writeBytes (scratch.file ("foreign.state"), stateBuilder::processorBlock ("<SomeOtherPluginState/>"));

        // Our own settings, but in the bank of another plug-in ('Abcd').
        writeBytes (scratch.file ("other-plugin.state"),
                    stateBuilder::bank (stateBuilder::middleLayer (stateBuilder::mixBlock ("50"), stateBuilder::privateData (false)),
                                       false, 0x41626364));
        // create() makes a file of zero bytes. Replacing the contents with no data would delete
        // the file instead, and the row would then test a missing state rather than an empty one.
        scratch.file ("empty.state").create();

        // Nested deeper than the framework's XML reader can recurse: the renderer
        // must refuse it as the plug-in does, not hand it to that reader.
        std::string deep = stateBuilder::declaration + "<LumoDraveState>";
        // The tags are opened and never closed: 200000 times three characters give about 600 kB of
        // text, nested 200000 levels deep.
        for (int level = 0; level < 200000; ++level)
            deep += "<a>";
        writeBytes (scratch.file ("hostile.state"), stateBuilder::blockAround (deep));

        // A host's state whose component state claims four gigabytes in a few bytes.
        juce::XmlElement claiming ("VST3PluginState");
        // JUCE writes a memory block as its decoded size, a dot, then the encoded bytes. Here the
        // size says 4,000,000,000 while a single character follows, so a reader that allocates by
        // the number alone would ask for all of it.
        claiming.createNewChildElement ("IComponent")->addTextElement ("4000000000.A");
        juce::MemoryBlock claimingBytes;
        // This adds the header JUCE puts in front of XML in a plug-in state, so the file gets as
        // far as having its component state looked at.
        juce::AudioProcessor::copyXmlToBinary (claiming, claimingBytes);
        scratch.file ("claims-gigabytes.state").replaceWithData (claimingBytes.getData(), claimingBytes.getSize());
    }

    // Only an "@" at the very start of an argument counts: "@out/gain.csv" becomes the full path
    // of out/gain.csv in the scratch folder, while "--mix" and "/dev/zero" pass through unchanged.
    // A file name joined to its option, as in "--state-in=@x", would not be resolved.
    juce::StringArray resolve (const ScratchFolder& scratch, const juce::StringArray& arguments)
    {
        juce::StringArray resolved;
        for (const auto& a : arguments)
            resolved.add (a.startsWith ("@") ? scratch.path (a.substring (1)) : a);
        return resolved;
    }
}

// The expected exit code tells the kind of failure: 2 for the command line itself, 3 for the input
// audio, 4 for the plug-in bundle, 5 for the saved state and 6 for the place of the output.
TEST (RenderInvocation, BadInvocationsFailWithOneLineAndLeaveNoOutputBehind)
{
    // Rows that don't use withAllOutputs need a particular set of outputs for their error to
    // arise, such as none at all, the same file twice, or a folder that isn't there. A new row
    // should contain one mistake only, since just one message is expected.
    const BadInvocation cases[] = {
        { "unknown option",          withAllOutputs ({ "--frobnicate" }), 2, "unknown option '--frobnicate'" },
        { "mix above range",         withAllOutputs ({ "--mix", "150" }), 2, "--mix: 150 is out of range (0 to 100)" },
        { "mix below range",         withAllOutputs ({ "--mix=-0.5" }), 2, "--mix: -0.5 is out of range (0 to 100)" },
        { "mix not a number",        withAllOutputs ({ "--mix", "loud" }), 2, "--mix: 'loud' is not a number" },
        { "mix without value",       { "-o", "@out/render.wav", "--mix" }, 2, "--mix needs a value" },
        { "block size 0",            withAllOutputs ({ "--block", "0" }), 2, "--block: 0 is out of range (1 to 65536)" },
        { "tempo 0",                 withAllOutputs ({ "--tempo", "0" }), 2, "--tempo: 0 is out of range (1 to 999)" },
        { "tempo not finite",        withAllOutputs ({ "--tempo", "nan" }), 2, "--tempo: 'nan' is not a number" },
        { "loop ending before it starts", withAllOutputs ({ "--loop", "4:2" }), 2, "--loop: the end 2 is not after the start 4" },
        { "loop without an end",     withAllOutputs ({ "--loop", "4" }), 2, "--loop: '4' is not of the form START:END" },
        { "tempo change out of range", withAllOutputs ({ "--tempo-change", "4:1000" }), 2, "--tempo-change: 1000 is out of range (1 to 999)" },
        { "unknown mode",            withAllOutputs ({ "--mode", "fast" }), 2, "--mode: 'fast' is not one of offline, realtime" },
        { "unknown bit depth",       withAllOutputs ({ "--bits", "12" }), 2, "--bits: '12' is not one of 16, 24, 32" },
        { "switch given a value",    withAllOutputs ({ "--bypass=yes" }), 2, "--bypass takes no value" },
        { "nothing to write",        { "--mix", "50" }, 2, "nothing to write" },
        { "two inputs",              withAllOutputs ({ "@in48k.wav", "@in48k.wav" }), 2, "more than one input file" },
        { "test-signal setting with a file", withAllOutputs ({ "@in48k.wav", "--signal", "noise" }), 2, "--signal shapes the test signal" },
        { "one file for two outputs", { "-o", "@out/same", "--gain-png", "@out/same" }, 2, "one file is named for two outputs" },
        { "output over the input",   { "@in48k.wav", "-o", "@in48k.wav" }, 2, "an output would overwrite an input" },
        { "missing input",           withAllOutputs ({ "@missing.wav" }), 3, "input file not found" },
        { "input that is not audio", withAllOutputs ({ "@text.wav" }), 3, "cannot read the input as WAV, AIFF or FLAC" },
        { "input with three channels", withAllOutputs ({ "@three.wav" }), 3, "the input has 3 channels" },
        { "rate that differs from the file's", withAllOutputs ({ "@in48k.wav", "--rate", "44100" }), 3, "the renderer does not resample" },
        { "missing bundle",          withAllOutputs ({ "--plugin", "@Missing.vst3" }), 4, "plug-in bundle not found" },
        { "bundle that does not load", withAllOutputs ({ "--plugin", "@Fake.vst3" }), 4, "the bundle does not load as a VST3 plug-in" },
        { "missing state",           withAllOutputs ({ "--state-in", "@missing.state" }), 5, "saved state not found" },
        { "empty state",             withAllOutputs ({ "--state-in", "@empty.state" }), 5, "the saved state is empty" },
        { "state that is garbage",   withAllOutputs ({ "--state-in", "@garbage.state" }), 5, "not a saved state of LumoDrave" },
        { "state of something else", withAllOutputs ({ "--state-in", "@foreign.state" }), 5, "settings of something else (<SomeOtherPluginState>)" },
        { "state of another plug-in", withAllOutputs ({ "--state-in", "@other-plugin.state" }), 5, "belongs to another plug-in (code 'Abcd'" },
        { "state made to crash a reader", withAllOutputs ({ "--state-in", "@hostile.state" }), 5, "not a saved state of LumoDrave" },
        { "state claiming gigabytes", withAllOutputs ({ "--state-in", "@claims-gigabytes.state" }), 5, "holds no VST3 component state" },
        { "state from a device that never ends", withAllOutputs ({ "--state-in", "/dev/zero" }), 5, "far too large to be a saved state" },
        { "output folder missing",   { "-o", "@nowhere/render.wav" }, 6, "the folder for the output does not exist" },
        { "output is a folder",      { "-o", "@out" }, 6, "the output is a folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared inside the loop, so each row starts with an empty folder and nothing written
        // for one row can be seen by the next.
        ScratchFolder scratch;
        prepareInputs (scratch);

        const auto run = runRenderer (resolve (scratch, c.arguments));
        // The newline that ends the message is trimmed first, or it could count as a second, empty
        // line.
        const auto lines = juce::StringArray::fromLines (run.output.trimEnd());

        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ (lines.size(), 1) << run.output;
        // Standard output and error arrive as one text, so this prefix at its start, together with
        // the count of one line, means that nothing else was printed on either.
        EXPECT_TRUE (run.output.startsWith ("lumodrave-render: error: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;

        // The search goes through subfolders and takes any name, so a temporary file left under
        // another name is found as well as a finished output.
        juce::StringArray leftBehind;
        for (const auto& f : scratch.file ("out").findChildFiles (juce::File::findFilesAndDirectories, true))
            leftBehind.add (f.getFileName());
        EXPECT_TRUE (leftBehind.isEmpty()) << leftBehind.joinIntoString (", ");
    }
}

// A header that claims far more audio than its file holds (a damaged file, or
// one made to fill the disk): the render goes as far as the file's bytes can.
TEST (RenderInvocation, AnInputClaimingMoreAudioThanItHoldsRendersWhatItHolds)
{
    ScratchFolder scratch;
    juce::AudioBuffer<float> stereo (2, 4800);
    stereo.clear();
    const auto input = scratch.file ("claims.wav");
    // A valid file is written first and only its size field is changed below, so the false length
    // is the one thing wrong with it.
    writeWav (input, stereo, 48000.0);

    // The data chunk's size, claimed to be nearly four gigabytes.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (input.loadFileAsData (bytes));
    auto* begin = static_cast<char*> (bytes.getData());
    const std::string chunkId = "data";
    // The chunk is searched for because other chunks may come before it. The search works on a
    // byte range, since the file contains zero bytes that would end a C string.
    auto* data = std::search (begin, begin + bytes.getSize(), chunkId.begin(), chunkId.end());
    // Without a match, the copy below would write beyond the end of the block, so the test has to
    // stop here.
    ASSERT_NE (data, begin + bytes.getSize());
    const std::uint32_t claimed = 0xfffffff0u;  // little-endian, as is this machine
    // A WAV chunk is a four-byte name followed by a four-byte size, hence the offset of 4. The
    // claim of 4,294,967,280 bytes would be about three hours of stereo float audio at 48 kHz; the
    // file really holds 4800 x 8 = 38,400 bytes.
    std::memcpy (data + 4, &claimed, 4);
    ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto run = runRenderer ({ input.getFullPathName(), "--quiet", "-o", scratch.path ("out.wav") });
    // The false length is reported but is no error: the exit code stays 0, and the notice is
    // expected even though --quiet was given.
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("more than its " + juce::String (input.getSize()) + " bytes can hold")) << run.output;
    // At no more than 32 bits a sample, a render of the same length cannot need more sample data
    // than the input has. The extra 1024 bytes leave room for a different header.
    EXPECT_LE (scratch.file ("out.wav").getSize(), input.getSize() + 1024);
}

TEST (RenderInvocation, InterruptedRenderLeavesNoOutputBehind)
{
    ScratchFolder scratch;
    scratch.file ("out").createDirectory();

    // A day of audio, stopped after two seconds as Ctrl-C would stop it.
    juce::ChildProcess process;
    // "timeout" sends the interrupt signal after two seconds. With --preserve-status it passes on
    // the renderer's own exit code; without it, it would return 124 and hide the code checked
    // below.
    ASSERT_TRUE (process.start (juce::StringArray { "timeout", "--preserve-status", "-s", "INT", "2",
                                                    LUMODRAVE_RENDERER, "--seconds", "86400", "--rate", "8000", "--channels", "1",
                                                    "--bits", "16", "-o", scratch.path ("out/long.wav") }));
    // Reading runs until the child closes its output, so it comes before the wait: a child blocked
    // on a full pipe would never finish.
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (60000));

    // 130 is the usual code for a program ended by an interrupt: 128 plus the signal's number, 2.
    EXPECT_EQ (process.getExitCode(), 130u) << output;
    EXPECT_TRUE (output.contains ("interrupted")) << output;
    EXPECT_TRUE (scratch.file ("out").findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
}

TEST (RenderInvocation, HelpListsEveryOption)
{
    const auto run = runRenderer ({ "--help" });
    ASSERT_EQ (run.exitCode, 0);

    // The list is kept by hand, so a new option has to be added here to be checked. "-o," carries
    // its comma because a bare "-o" would already be found inside "--output".
    for (const auto* option : { "--signal", "--seconds", "--level", "--channels", "--rate", "--tempo", "--start", "--stopped",
                                "--loop", "--tempo-change", "--plugin", "--mix", "--bypass", "--block", "--mode", "--state-in",
                                "--output", "-o,", "--bits", "--gain-csv", "--gain-png", "--state-out", "--quiet", "--help", "--version",
                                "Exit codes" })
        EXPECT_TRUE (run.output.contains (option)) << option;
}

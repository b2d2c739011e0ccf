#include "ArdourProcess.h"

juce::StringArray ArdourRun::said (const juce::String& what) const
{
    juce::StringArray values;
    const auto prefix = "lumodrave " + what + " ";

    for (const auto& line : juce::StringArray::fromLines (log))
        if (line.startsWith (prefix))
            values.add (line.substring (prefix.length()));
        else if (line == "lumodrave " + what)
            values.add ({});

    return values;
}

juce::String ArdourRun::describe() const
{
    const auto ending = timedOut ? juce::String ("hit its time limit and was stopped")
                                 : "ended with exit status " + juce::String (exitCode);
    return "the Ardour process " + ending + "; its output:\n" + log;
}

ArdourHome::ArdourHome (const juce::File& scratchFolder, const juce::File& bundle, const juce::File& lv2Bundle)
    : scratch (scratchFolder), vst3Folder (scratchFolder.getChildFile ("vst3")), lv2Folder (scratchFolder.getChildFile ("lv2"))
{
    lv2Folder.createDirectory();
    if (lv2Bundle != juce::File())
        lv2Bundle.copyDirectoryTo (lv2Folder.getChildFile (lv2Bundle.getFileName()));

    vst3Folder.createDirectory();
    const auto copy = vst3Folder.getChildFile (bundle.getFileName());
    bundle.copyDirectoryTo (copy);
    bundleName = bundle.getFileNameWithoutExtension();

    // Ardour trusts a cache entry only if it is newer than the module, to the
    // second; the scanner dates its entry to the second it runs. A copy made in
    // that same second would look stale, so the copy is dated a minute back.
    const auto aMinuteAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
    for (const auto& entry : juce::RangedDirectoryIterator (copy, true, "*", juce::File::findFilesAndDirectories))
        entry.getFile().setLastModificationTime (aMinuteAgo);
    copy.setLastModificationTime (aMinuteAgo);
}

juce::File ArdourHome::module() const
{
    return vst3Folder.getChildFile (bundleName + ".vst3/Contents/x86_64-linux/" + bundleName + ".so");
}

ArdourRun ArdourHome::scan (int timeLimitSeconds) const
{
    // The scanner finds Ardour's libraries beside itself, as Ardour's own start-up sets it.
    const juce::File scanner (LUMODRAVE_ARDOUR_VST3_SCANNER);
    return run ({ scanner.getFullPathName(), vst3Folder.getChildFile (bundleName + ".vst3").getFullPathName() },
                { "LD_LIBRARY_PATH=" + scanner.getParentDirectory().getFullPathName() }, timeLimitSeconds);
}

ArdourRun ArdourHome::runSessionScript (const juce::StringArray& arguments, int timeLimitSeconds) const
{
    juce::StringArray command { LUMODRAVE_ARDOUR_LUA, LUMODRAVE_DAW_SESSION_SCRIPT };
    command.addArray (arguments);
    return run (command, {}, timeLimitSeconds);
}

ArdourRun ArdourHome::run (const juce::StringArray& command, const juce::StringArray& environment, int timeLimitSeconds) const
{
    ArdourRun result;
    const auto logFile = scratch.getNonexistentChildFile ("ardour", ".log");

    // A home of its own (configuration, plug-in cache), the copies' folders as
    // the only VST3 and LV2 paths, and no display: the framework inside the plug-in connects
    // to display :0 when DISPLAY is unset, whoever runs a server there, so it
    // gets one that does not exist. `timeout` ends a hang, and kills what
    // ignores the request.
    juce::StringArray full { "/bin/sh", "-c", "log=$1; shift; exec \"$@\" >\"$log\" 2>&1", "sh", logFile.getFullPathName(),
                             "env",
                             "XDG_CONFIG_HOME=" + scratch.getChildFile ("config").getFullPathName(),
                             "XDG_CACHE_HOME=" + scratch.getChildFile ("cache").getFullPathName(),
                             "XDG_DATA_HOME=" + scratch.getChildFile ("data").getFullPathName(),
                             "VST3_PATH=" + vst3Folder.getFullPathName(),
                             "LV2_PATH=" + lv2Folder.getFullPathName(),
                             "DISPLAY=:65535" };
    full.addArray (environment);
    full.addArray ({ "timeout", "--kill-after=10", juce::String (timeLimitSeconds) });
    full.addArray (command);

    juce::ChildProcess process;
    if (! process.start (full, 0))
    {
        result.log = "could not start " + command.joinIntoString (" ");
        return result;
    }

    if (! process.waitForProcessToFinish ((timeLimitSeconds + 30) * 1000))
    {
        process.kill();
        result.timedOut = true;
    }
    else
    {
        result.exitCode = (int) process.getExitCode();
        result.timedOut = result.exitCode == 124 || result.exitCode == 137;  // timeout's own codes
    }

    result.log = logFile.loadFileAsString();
    return result;
}

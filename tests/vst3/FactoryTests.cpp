/*
 * Reads the loaded module's plug-in factory as a host would and compares it with fixed
 * expectations: the maker's data, the classes in the three forms of class information, their IDs,
 * and the refusal of unknown requests. The helpers turn the SDK's fixed-size character fields into
 * strings and arrays that can be compared. The last test leaves the factory aside and checks which
 * symbols the binary exports.
 */
#include "ElfSymbols.h"
#include "LoadedBundle.h"
#include "Utf16.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
    struct ExpectedClass
    {
        const char* category;
        char typeLetter;  // byte 2 of the class ID
    };

    // In the factory's order: the class test uses the same index for this table and for the
    // factory's classes.
    const ExpectedClass expectedClasses[] = {
        { "Audio Module Class", 'T' },
        { "Component Controller Class", 'E' },
    };

    // The VST 2 compatible class ID, laid out by hand: 'V' 'S', the type letter,
    // the plug-in code most significant character first, then the first nine
    // characters of the name in lower case.
    std::array<char, 16> expectedClassId (char typeLetter)
    {
        // 3 + 4 + 9 characters fill the 16 bytes exactly, with no padding.
        return { 'V', 'S', typeLetter, 'L', 'D', 'r', 'v', 'l', 'u', 'm', 'o', 'd', 'r', 'a', 'v', 'e' };
    }

    // A TUID parameter is really a pointer, so the length is written out; the array it returns
    // compares by content.
    std::array<char, 16> bytesOf (const TUID id)
    {
        std::array<char, 16> bytes {};
        std::memcpy (bytes.data(), id, 16);
        return bytes;
    }

    // Looks at the whole field, whereas text() stops at the first zero and would miss anything
    // left behind it.
    template <size_t size>
    bool allZero (const char8 (&field)[size])
    {
        for (auto c : field)
            if (c != 0)
                return false;
        return true;
    }

    // The field's size is deduced from the array and bounds the search, so a field filled to the
    // end without a zero is still read within its limits.
    template <size_t size>
    std::string text (const char8 (&field)[size])
    {
        return std::string (field, strnlen (field, size));
    }

    template <size_t size>
    std::string text (const char16 (&field)[size])
    {
        return vst3host::toUtf8 (field, size);
    }

    // The SDK version string is the framework's: JUCE 8.0.6 bundles SDK 3.7.12,
    // the JUCE 8 release the product targets bundles 3.8.0.
    std::string expectedSdkVersion()
    {
        return builtWithJuce806 ? "VST 3.7.12" : "VST 3.8.0";
    }

    // Throws when the module cannot be loaded, which GoogleTest reports as a failure of the
    // calling test, with the reason in the message. Callers therefore get a reference and need no
    // null check.
    vst3host::Vst3Module& loadedModule()
    {
        std::string whyNot;
        auto* module = loadedBundle::module (&whyNot);
        if (module == nullptr)
            throw std::runtime_error ("cannot load " + loadedBundle::bundlePath() + ": " + whyNot);
        return *module;
    }
}

TEST (Factory, InformationNamesTheMakerOnly)
{
    auto& factory = *loadedModule().factory();

    // Filled with a pattern first, so that fields left unwritten would show.
    PFactoryInfo info;
    std::memset (static_cast<void*> (&info), 0x55, sizeof (info));
    ASSERT_EQ (factory.getFactoryInfo (&info), kResultOk);

    EXPECT_EQ (text (info.vendor), "Zembrix");
    // The name takes 7 characters, so the check begins at its terminator and runs to the field's
    // end; a leftover 0x55 there would fail it.
    EXPECT_TRUE (std::all_of (info.vendor + 7, info.vendor + PFactoryInfo::kNameSize, [] (char8 c) { return c == 0; }));
    EXPECT_TRUE (allZero (info.url));
    EXPECT_TRUE (allZero (info.email));
    EXPECT_EQ (info.flags, 16) << "the Unicode flag only";
}

TEST (Factory, OffersTheComponentAndTheControllerAlikeInEveryForm)
{
    auto& module = loadedModule();
    auto& factory = *module.factory();
    // The extended and the Unicode class information belong to later factory interfaces, which are
    // requested from the same module.
    auto factory2 = module.factoryAs<IPluginFactory2>();
    auto factory3 = module.factoryAs<IPluginFactory3>();
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    const auto count = factory.countClasses();

    if (builtWithJuce806)
    {
        ASSERT_EQ (count, 3) << "JUCE 8.0.6 adds a third class; later JUCE 8 releases offer exactly two";

        PClassInfo extra {};
        ASSERT_EQ (factory.getClassInfo (2, &extra), kResultOk);
        EXPECT_EQ (text (extra.category), "Plugin Compatibility Class")
            << "the only class beyond the two is JUCE 8.0.6's compatibility class";
    }
    else
    {
        ASSERT_EQ (count, 2);
    }

    // Only the two classes common to both builds are compared; a third one has been dealt with
    // above.
    for (int32 index = 0; index < 2; ++index)
    {
        SCOPED_TRACE ("class " + std::to_string (index));
        const auto& expected = expectedClasses[index];

        // Zeroed first, so a text field the factory does not fill reads as empty and fails its
        // comparison.
        PClassInfo plain {};
        PClassInfo2 extended {};
        PClassInfoW wide {};
        ASSERT_EQ (factory.getClassInfo (index, &plain), kResultOk);
        ASSERT_EQ (factory2->getClassInfo2 (index, &extended), kResultOk);
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &wide), kResultOk);

        const auto expectedId = expectedClassId (expected.typeLetter);
        EXPECT_EQ (bytesOf (plain.cid), expectedId);
        EXPECT_EQ (bytesOf (extended.cid), expectedId);
        EXPECT_EQ (bytesOf (wide.cid), expectedId);

        EXPECT_EQ (text (plain.category), expected.category);
        EXPECT_EQ (text (extended.category), expected.category);
        EXPECT_EQ (text (wide.category), expected.category);

        EXPECT_EQ (text (plain.name), "LumoDrave");
        EXPECT_EQ (text (extended.name), "LumoDrave");
        EXPECT_EQ (text (wide.name), "LumoDrave");

        // The SDK's value for any number of instances.
        EXPECT_EQ (plain.cardinality, 0x7fffffff);
        EXPECT_EQ (extended.cardinality, 0x7fffffff);
        EXPECT_EQ (wide.cardinality, 0x7fffffff);

        EXPECT_EQ (extended.classFlags, 0u);
        EXPECT_EQ (wide.classFlags, 0u);
        EXPECT_EQ (text (extended.subCategories), "Fx");
        EXPECT_EQ (text (wide.subCategories), "Fx");
        EXPECT_EQ (text (extended.vendor), "Zembrix");
        EXPECT_EQ (text (wide.vendor), "Zembrix");
        EXPECT_EQ (text (extended.version), "1.0.0");
        EXPECT_EQ (text (wide.version), "1.0.0");

        EXPECT_EQ (text (extended.sdkVersion), expectedSdkVersion())
            << (builtWithJuce806 ? "JUCE 8.0.6 reports the SDK it bundles, 3.7.12" : "");
        EXPECT_EQ (text (wide.sdkVersion), expectedSdkVersion());
    }
}

TEST (Factory, ClassIdsDifferOnlyInTheTypeLetter)
{
    auto& factory = *loadedModule().factory();

    PClassInfo component {}, controller {};
    ASSERT_EQ (factory.getClassInfo (0, &component), kResultOk);
    ASSERT_EQ (factory.getClassInfo (1, &controller), kResultOk);

    // Compares the two IDs with each other, not with the expected bytes: equal everywhere but at
    // byte 2, where equality would make the classes indistinguishable.
    for (int byte = 0; byte < 16; ++byte)
    {
        if (byte == 2)
            EXPECT_NE (component.cid[byte], controller.cid[byte]);
        else
            EXPECT_EQ (component.cid[byte], controller.cid[byte]) << "byte " << byte;
    }
}

TEST (Factory, CreatesNothingForUnknownClassesOrInterfaces)
{
    auto& factory = *loadedModule().factory();

    PClassInfo component {};
    ASSERT_EQ (factory.getClassInfo (0, &component), kResultOk);

    TUID unknownClass {};
    std::memcpy (unknownClass, component.cid, sizeof (TUID));
    // Only the last byte differs from the component's real ID, so a factory that compared fewer
    // than all 16 bytes would wrongly find the class.
    unknownClass[15] = 'x';

    // A non-null start value, so that the null expected afterwards shows that the factory cleared
    // the pointer itself.
    void* object = reinterpret_cast<void*> (0x1);
    EXPECT_NE (factory.createInstance (reinterpret_cast<FIDString> (unknownClass),
                                       reinterpret_cast<FIDString> (Vst::IComponent::iid.toTUID()), &object), kResultOk);
    EXPECT_EQ (object, nullptr);

    // Set again, because the first call has left it null. This time the class exists and the
    // interface is the one it lacks.
    object = reinterpret_cast<void*> (0x1);
    EXPECT_NE (factory.createInstance (reinterpret_cast<FIDString> (component.cid),
                                       reinterpret_cast<FIDString> (Vst::IEditController::iid.toTUID()), &object), kResultOk)
        << "the component is not an edit controller";
    EXPECT_EQ (object, nullptr);
}

TEST (Module, ExportsOnlyItsEntryPoints)
{
    // Ties the path found in the bundle to the path given by the build, so the symbols below are
    // read from the binary a host would load.
    EXPECT_EQ (vst3host::Vst3Module::binaryPathInBundle (loadedBundle::bundlePath()), std::string (LUMODRAVE_VST3_BINARY));

    const std::set<std::string> entryPoints { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    // The sets must be equal, so an additional export fails as surely as a missing one, and so
    // does the empty set that an unreadable file gives.
    EXPECT_EQ (exportedSymbols (LUMODRAVE_VST3_BINARY), entryPoints);
}

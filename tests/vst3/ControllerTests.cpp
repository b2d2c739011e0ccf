/*
 * Checks what a host learns from the plug-in's edit controller: its parameters, its units and
 * programs, its MIDI mapping and its editor view. Each test takes a new instance from the loaded
 * bundle and asks through the VST3 interfaces alone, so the expectations describe the contract
 * with the host and not the classes behind it.
 */
#include "LoadedBundle.h"
#include "QueryInterface.h"
#include "Utf16.h"
#include "helpers/HostVisibleFacts.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

using hostVisible::bypassId;

TEST (Controller, OffersMixAndTheClientsBypassOnly)
{
    const auto instance = loadedBundle::newInstanceOrThrow();
    auto& controller = instance->controller();

    ASSERT_EQ (controller.getParameterCount(), 2);

    ParameterInfo mix {}, bypass {};
    ASSERT_EQ (controller.getParameterInfo (0, mix), kResultOk);
    ASSERT_EQ (controller.getParameterInfo (1, bypass), kResultOk);

    EXPECT_EQ (vst3host::toUtf8 (mix.title), "Mix");
    EXPECT_EQ (mix.id, hostVisible::parameterIdOf ("mix"));
    EXPECT_EQ (vst3host::toUtf8 (mix.units), "%");
    EXPECT_EQ (mix.defaultNormalizedValue, 1.0);
    EXPECT_EQ (mix.stepCount, 0) << "continuous";
    // The flags are a bit mask, so single bits are tested and others may be set as well.
    EXPECT_NE (mix.flags & ParameterInfo::kCanAutomate, 0);
    EXPECT_EQ (mix.flags & ParameterInfo::kIsBypass, 0);
    EXPECT_EQ (mix.unitId, kRootUnitId);

    EXPECT_EQ (vst3host::toUtf8 (bypass.title), "Bypass");
    EXPECT_EQ (bypass.id, bypassId);
    EXPECT_NE (bypass.flags & ParameterInfo::kIsBypass, 0);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0) << "off by default";

    // The current values of a new instance have to agree with the defaults announced above.
    EXPECT_EQ (controller.getParamNormalized (mix.id), 1.0);
    EXPECT_EQ (controller.getParamNormalized (bypassId), 0.0);

    // No program-change parameter: the processor has a single program.
    ParameterInfo none {};
    // With two parameters the valid indices are 0 and 1, so 2 is the first one that must be
    // refused.
    EXPECT_NE (controller.getParameterInfo (2, none), kResultOk);
    EXPECT_EQ (controller.getParamNormalized (0x70727374 /* 'prst' */), 0.0);
}

TEST (Controller, HasOneUnitWithOneProgramListOfOneUnnamedProgram)
{
    const auto instance = loadedBundle::newInstanceOrThrow();
    auto units = vst3host::queryInterface<IUnitInfo> (&instance->controller());
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getUnitCount(), 1);
    UnitInfo unit {};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultOk);
    EXPECT_EQ (vst3host::toUtf8 (unit.name), "Root Unit");
    EXPECT_EQ (unit.id, kRootUnitId);
    EXPECT_EQ (unit.parentUnitId, kNoParentUnitId);

    ASSERT_EQ (units->getProgramListCount(), 1);
    ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (vst3host::toUtf8 (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);
    // The unit refers to its program list by ID; a host follows this link to find the programs.
    EXPECT_EQ (unit.programListId, list.id);

    String128 name {};
    // The buffer starts as "x", so the empty name below proves that the call wrote to it.
    name[0] = 'x';
    EXPECT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (vst3host::toUtf8 (name), "");
}

TEST (Controller, MapsNoMidiController)
{
    const auto instance = loadedBundle::newInstanceOrThrow();
    auto mapping = vst3host::queryInterface<IMidiMapping> (&instance->controller());
    ASSERT_NE (mapping, nullptr);

    // Pitch bend is numbered past the 128 ordinary controllers, so the list reaches beyond the
    // plain MIDI range too.
    for (const CtrlNumber controllerNumber : { CtrlNumber (0), CtrlNumber (kCtrlVolume), CtrlNumber (kCtrlExpression), CtrlNumber (kPitchBend) })
    {
        // An arbitrary start value: only the result code is compared, and kResultFalse tells the
        // host that nothing is assigned.
        ParamID id = 12345;
        EXPECT_EQ (mapping->getMidiControllerAssignment (0, 0, controllerNumber, id), kResultFalse) << controllerNumber;
    }
}

TEST (Controller, OffersItsEditorForTheX11EmbeddingOnly)
{
    const auto instance = loadedBundle::newInstanceOrThrow();

    // Views are asked for by name; an unknown name and a null one both give no view.
    EXPECT_EQ (instance->controller().createView ("preview"), nullptr);
    EXPECT_EQ (instance->controller().createView (nullptr), nullptr);

    // createView hands its reference to the caller. owned() takes it over without adding another,
    // and the view, declared after the instance, is released before it.
    auto view = owned (instance->controller().createView (ViewType::kEditor));
    ASSERT_NE (view, nullptr);

    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue)
        << "the framework's client embeds into X11 windows on Linux";

    // "X11" is only the beginning of the supported type's name, so a match on a prefix would fail
    // here.
    for (const auto* other : { kPlatformTypeNSView, kPlatformTypeHIView, kPlatformTypeHWND, kPlatformTypeUIView, "", "X11" })
        EXPECT_EQ (view->isPlatformTypeSupported (other), kResultFalse) << other;

    // The type is one the view supports, so the refusal comes from the null parent.
    EXPECT_EQ (view->attached (nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse) << "no parent window";
}

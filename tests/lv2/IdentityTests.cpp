// The LV2 plug-in as a host sees it in its Turtle, through lilv: who it is,
// its ports, and Mix as the lv2:Parameter the host sets.

#include "Lv2Bundle.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>

#include <string>

namespace
{
    // A node of the world, freed with it.
    struct Node
    {
        explicit Node (LilvNode* n) : node (n) {}
        ~Node() { lilv_node_free (node); }
        Node (const Node&) = delete;
        Node& operator= (const Node&) = delete;
        LilvNode* node;
    };

    Node uri (const std::string& text) { return Node (lilv_new_uri (lv2Bundle::world().lilv(), text.c_str())); }

    // The one value the world has for subject and predicate, as text; empty if
    // none. lilv reads the plug-in's Turtle beyond the manifest when asked for
    // the plug-in first.
    std::string valueOf (const std::string& subject, const std::string& predicate)
    {
        lilv_plugin_get_num_ports (lv2Bundle::world().plugin (lv2Bundle::uri));
        const auto s = uri (subject), p = uri (predicate);
        const Node value (lilv_world_get (lv2Bundle::world().lilv(), s.node, p.node, nullptr));
        return value.node != nullptr ? lilv_node_as_string (value.node) : "";
    }

    const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
    const std::string units = "http://lv2plug.in/ns/extensions/units#";
}

TEST (Lv2Identity, NameMakerClassAndVersion)
{
    const auto* plugin = lv2Bundle::world().plugin (lv2Bundle::uri);
    ASSERT_NE (plugin, nullptr);

    const Node name (lilv_plugin_get_name (plugin)), author (lilv_plugin_get_author_name (plugin));
    EXPECT_STREQ (lilv_node_as_string (name.node), "LumoDrave");
    ASSERT_NE (author.node, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author.node), "Zembrix");
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))), (lv2 + "EnvelopePlugin").c_str());

    // The version 1.0.0: LV2 keeps the major in the URI, the minor and micro here.
    EXPECT_EQ (valueOf (lv2Bundle::uri, lv2 + "minorVersion"), "0");
    EXPECT_EQ (valueOf (lv2Bundle::uri, lv2 + "microVersion"), "0");
    EXPECT_EQ (valueOf (lv2Bundle::uri, "http://usefulinc.com/ns/doap#name"), "LumoDrave");
}

TEST (Lv2Identity, StereoMainInAndOutAndAStereoSideChain)
{
    auto instance = lv2Bundle::newInstance (48000, 512);
    ASSERT_EQ (instance->numAudioInputs(), 4);
    ASSERT_EQ (instance->numAudioOutputs(), 2);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ (instance->isSideChainInput (channel), channel >= 2) << "input " << channel;

    // The side-chain's ports say so themselves, and hosts may leave them unconnected.
    const auto* plugin = lv2Bundle::world().plugin (lv2Bundle::uri);
    const auto sideChain = uri (lv2 + "isSideChain"), optional = uri (lv2 + "connectionOptional");
    for (const auto* symbol : { "audio_in_3", "audio_in_4" })
    {
        const Node s (lilv_new_string (lv2Bundle::world().lilv(), symbol));
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, s.node);
        ASSERT_NE (port, nullptr) << symbol;
        EXPECT_TRUE (lilv_port_has_property (plugin, port, sideChain.node)) << symbol;
        EXPECT_TRUE (lilv_port_has_property (plugin, port, optional.node)) << symbol;
    }
}

TEST (Lv2Identity, MixIsAParameterFrom0To100PercentDefault100)
{
    const auto& mix = lv2Bundle::mixUri;
    EXPECT_EQ (valueOf (mix, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"), lv2 + "Parameter");
    EXPECT_EQ (valueOf (mix, "http://www.w3.org/2000/01/rdf-schema#label"), "Mix");
    EXPECT_EQ (valueOf (mix, lv2 + "minimum"), "0");
    EXPECT_EQ (valueOf (mix, lv2 + "maximum"), "100");
    EXPECT_EQ (valueOf (mix, lv2 + "default"), "100");
    EXPECT_EQ (valueOf (mix, units + "unit"), units + "pc");
    EXPECT_EQ (valueOf (lv2Bundle::uri, "http://lv2plug.in/ns/ext/patch#writable"), mix);
}

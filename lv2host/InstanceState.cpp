// The state half of Instance: saving and restoring through lilv, and handing
// the plug-in's own restore() any value directly.
#include "Instance.h"

#include <lv2/presets/presets.h>
#include <sord/sord.h>

#include <algorithm>

namespace lv2host
{
    namespace
    {
        // The subject lilv writes a saved state under; hosts choose their own.
        constexpr const char* stateUri = "urn:lv2host:state";

        struct StateDeleter
        {
            void operator() (LilvState* state) const noexcept { lilv_state_free (state); }
        };

        using State = std::unique_ptr<LilvState, StateDeleter>;

        const std::uint8_t* text (const char* s) { return reinterpret_cast<const std::uint8_t*> (s); }

        // lilv 0.24.14 takes the state from the first subject that is a
        // pset:Preset, and crashes on a text with none (it names the missing
        // subject in its error message by reading it); serd 0.30.16 reads past
        // the end of an empty text. So the text is read here first, as lilv
        // reads it (same prefixes known in advance), and goes on to lilv only
        // when it names a preset. Quietly: what is wrong with a text that does
        // go on, lilv reports itself.
        bool namesAPreset (const std::string& turtle)
        {
            if (turtle.empty())
                return false;

            SordWorld* sordWorld = sord_world_new();
            sord_world_set_error_sink (sordWorld, [] (void*, const SerdError*) { return SERD_SUCCESS; }, nullptr);
            SordModel* model = sord_new (sordWorld, SORD_SPO | SORD_OPS, false);
            SerdNode base = SERD_NODE_NULL;
            SerdEnv* env = serd_env_new (&base);

            const std::pair<const char*, const char*> prefixes[] { { "atom", LV2_ATOM_PREFIX },
                                                                   { "lv2", LV2_CORE_PREFIX },
                                                                   { "pset", LV2_PRESETS_PREFIX },
                                                                   { "rdf", LILV_NS_RDF },
                                                                   { "rdfs", LILV_NS_RDFS },
                                                                   { "state", LV2_STATE_PREFIX },
                                                                   { "xsd", LILV_NS_XSD } };
            for (const auto& [name, uri] : prefixes)
                serd_env_set_prefix_from_strings (env, text (name), text (uri));

            SerdReader* reader = sord_new_reader (model, env, SERD_TURTLE, nullptr);
            serd_reader_set_error_sink (reader, [] (void*, const SerdError*) { return SERD_SUCCESS; }, nullptr);
            serd_reader_read_string (reader, text (turtle.c_str()));

            SordNode* type = sord_new_uri (sordWorld, text (LILV_NS_RDF "type"));
            SordNode* preset = sord_new_uri (sordWorld, text (LV2_PRESETS__Preset));
            const bool found = sord_ask (model, nullptr, type, preset, nullptr);

            sord_node_free (sordWorld, preset);
            sord_node_free (sordWorld, type);
            serd_reader_free (reader);
            serd_env_free (env);
            sord_free (model);
            sord_world_free (sordWorld);
            return found;
        }

        // The one value restoreValue() offers the plug-in.
        struct OneValue
        {
            LV2_URID key;
            const void* data;
            std::size_t size;
            LV2_URID type;
        };

        const void* retrieveOneValue (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags)
        {
            const auto& value = *static_cast<const OneValue*> (handle);

            if (key != value.key)
                return nullptr;

            if (size != nullptr)
                *size = value.size;

            if (type != nullptr)
                *type = value.type;

            if (flags != nullptr)
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

            return value.data;
        }
    }

    std::string Instance::saveState()
    {
        auto& urids = world.urids();

        // No folders: the state is plain data, as the flags ask of the plug-in.
        const State state (lilv_state_new_from_instance (plugin, instance, urids.mapInterface(),
                                                         nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr,  // no port values
                                                         LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                         features.data()));

        if (state == nullptr)
            return {};

        char* turtle = lilv_state_to_string (world.lilv(), urids.mapInterface(), urids.unmapInterface(), state.get(), stateUri, nullptr);

        if (turtle == nullptr)
            return {};

        const std::unique_ptr<char, void (*) (void*)> owned (turtle, lilv_free);
        return turtle;
    }

    bool Instance::restoreState (const std::string& turtle)
    {
        if (! namesAPreset (turtle))
            return false;

        const State state (lilv_state_new_from_string (world.lilv(), world.urids().mapInterface(), turtle.c_str()));

        if (state == nullptr)
            return false;

        const auto* appliesTo = lilv_state_get_plugin_uri (state.get());

        if (appliesTo == nullptr || ! lilv_node_equals (appliesTo, lilv_plugin_get_uri (plugin)))
            return false;

        lilv_state_restore (state.get(), instance, nullptr, nullptr, 0, features.data());
        return true;
    }

    LV2_State_Status Instance::restoreValue (const std::string& key, const std::vector<std::uint8_t>& bytes, const std::string& type)
    {
        const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

        if (state == nullptr || state->restore == nullptr)
            return LV2_STATE_ERR_UNKNOWN;

        // Exactly the bytes given, in a block of their own size (even none).
        const std::unique_ptr<std::uint8_t[]> copy (new std::uint8_t[bytes.size()]);
        std::copy (bytes.begin(), bytes.end(), copy.get());

        auto& urids = world.urids();
        OneValue value { urids.map (key), copy.get(), bytes.size(), urids.map (type) };

        return state->restore (lilv_instance_get_handle (instance), retrieveOneValue, &value,
                               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    }
}

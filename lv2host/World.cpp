/*
 * Loads one plug-in bundle into a fresh lilv world, adds the system bundles that hold vocabularies
 * and no plug-in, and looks up plug-ins by URI. Loading resolves the path, reads the bundle, then
 * the system folders, and last the specifications and plug-in classes. The bundle's node is kept,
 * so that a look-up can accept a plug-in from that bundle alone. Failures come back as a null
 * pointer, with the reason in whyNot if the caller passed one.
 */
#include "World.h"

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace lv2host
{
    namespace
    {
        // Where Debian and hand-built installs put the bundles of LV2's vocabularies.
        constexpr const char* systemFolders[] { "/usr/lib/lv2", "/usr/local/lib/lv2" };

        // stat follows symbolic links, so a link to a folder counts as one.
        bool isDirectory (const std::string& path)
        {
            struct stat info {};
            return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
        }

        bool isFile (const std::string& path)
        {
            struct stat info {};
            return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
        }

        // Given a null buffer, realpath allocates the result, so it is copied and freed here. An
        // empty string means the path could not be resolved, for instance because nothing exists
        // there.
        std::string realPath (const std::string& path)
        {
            char* resolved = ::realpath (path.c_str(), nullptr);
            if (resolved == nullptr)
                return {};

            std::string result (resolved);
            std::free (resolved);
            return result;
        }

        // The slash goes on before the conversion, because a bundle's URI must end in one: a
        // folder x.lv2 gives a URI ending in x.lv2/. Empty when lilv makes no node.
        std::string fileUri (LilvWorld* world, const std::string& folder)
        {
            LilvNode* node = lilv_new_file_uri (world, nullptr, (folder + "/").c_str());
            std::string result = node != nullptr ? lilv_node_as_uri (node) : "";
            lilv_node_free (node);
            return result;
        }

        // A folder that cannot be opened gives an empty list, so a system without one of the
        // folders is no error.
        std::vector<std::string> bundleFoldersIn (const std::string& folder)
        {
            std::vector<std::string> bundles;

            if (DIR* directory = ::opendir (folder.c_str()))
            {
                while (const dirent* entry = ::readdir (directory))
                {
                    const std::string name = entry->d_name;
                    const auto path = folder + "/" + name;

                    if (name != "." && name != ".." && isDirectory (path) && isFile (path + "/manifest.ttl"))
                        bundles.push_back (path);
                }

                ::closedir (directory);
            }

            // readdir promises no order; sorting makes bundles load in the same order on every
            // run.
            std::sort (bundles.begin(), bundles.end());
            return bundles;
        }

        // Whether a system bundle describes vocabularies (LV2 and its extensions)
        // and no plug-in. Its
        // manifest is read into a world of its own: a plug-in bundle loaded
        // into ours would put a second description beside the one under test
        // whenever the same plug-in is installed on the system too.
        bool holdsOnlyVocabularies (const std::string& bundleUri)
        {
            LilvWorld* scratch = lilv_world_new();
            LilvNode* bundleNode = lilv_new_uri (scratch, bundleUri.c_str());
            lilv_world_load_bundle (scratch, bundleNode);

            LilvNode* type = lilv_new_uri (scratch, LILV_NS_RDF "type");
            LilvNode* vocabulary = lilv_new_uri (scratch, LV2_CORE__Specification);
            LilvNode* ontology = lilv_new_uri (scratch, LILV_NS_OWL "Ontology");

            const bool describesPlugins = lilv_plugins_size (lilv_world_get_all_plugins (scratch)) > 0;
            // The null subject is a wildcard: one resource of either type anywhere in the bundle
            // is enough.
            const bool describesVocabularies = lilv_world_ask (scratch, nullptr, type, vocabulary)
                                               || lilv_world_ask (scratch, nullptr, type, ontology);

            // Nodes belong to the world that made them, so they go before it does.
            for (auto* node : { bundleNode, type, vocabulary, ontology })
                lilv_node_free (node);

            lilv_world_free (scratch);
            return describesVocabularies && ! describesPlugins;
        }
    }

    std::unique_ptr<World> World::load (const std::string& bundlePath, std::string* whyNot)
    {
        const auto folder = realPath (bundlePath);

        if (folder.empty() || ! isDirectory (folder))
        {
            if (whyNot != nullptr)
                *whyNot = "no bundle folder at " + bundlePath;

            return {};
        }

        // The constructor is private, which rules out std::make_unique.
        std::unique_ptr<World> result (new World());
        result->world = lilv_world_new();

        // The bundle first: of two descriptions of one plug-in, lilv keeps the first.
        result->bundle = fileUri (result->world, folder);
        result->bundleNode = lilv_new_uri (result->world, result->bundle.c_str());
        lilv_world_load_bundle (result->world, result->bundleNode);

        for (const auto* systemFolder : systemFolders)
        {
            for (const auto& path : bundleFoldersIn (systemFolder))
            {
                const auto uri = fileUri (result->world, path);

                // The bundle under test may itself be installed in a system folder; a matching URI
                // keeps it from being loaded twice.
                if (uri != result->bundle && holdsOnlyVocabularies (uri))
                {
                    LilvNode* node = lilv_new_uri (result->world, uri.c_str());
                    lilv_world_load_bundle (result->world, node);
                    lilv_node_free (node);
                }
            }
        }

        // These two read what the loaded bundles declare, so they must follow every load above.
        // The specifications come first, as they hold the class descriptions that the second call
        // collects.
        lilv_world_load_specifications (result->world);
        lilv_world_load_plugin_classes (result->world);
        return result;
    }

    World::~World()
    {
        // The node must be freed while its world still exists.
        lilv_node_free (bundleNode);

        if (world != nullptr)
            lilv_world_free (world);
    }

    const LilvPlugin* World::plugin (const std::string& uri, std::string* whyNot) const
    {
        const auto fail = [whyNot] (std::string reason) -> const LilvPlugin*
        {
            if (whyNot != nullptr)
                *whyNot = std::move (reason);

            return nullptr;
        };

        LilvNode* uriNode = lilv_new_uri (world, uri.c_str());

        if (uriNode == nullptr)
            return fail ("<" + uri + "> is not a URI");

        // The plug-in belongs to the world, not the caller, and stays valid after the search node
        // is freed.
        const LilvPlugin* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);

        // The list spans every loaded bundle, so finding the URI is not enough: the plug-in must
        // also come from the bundle given to load.
        if (found == nullptr || ! lilv_node_equals (lilv_plugin_get_bundle_uri (found), bundleNode))
            return fail ("no plug-in <" + uri + "> in " + bundle);

        // Type, name, binary and ports all declared, as lilv needs them to run it.
        if (! lilv_plugin_verify (found))
            return fail ("the description of <" + uri + "> in " + bundle + " is incomplete");

        return found;
    }
}

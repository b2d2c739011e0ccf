#include "StateForms.h"
#include "PluginIdentity.h"
#include "RenderError.h"

#include <UntrustedState.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace render::state
{
    namespace
    {
        // The framework's base64 form starts with the byte count ("1234.") and makes
        // room for that many bytes before it reads any: a few bytes of text claiming
        // gigabytes would have it ask for them. Six bits a character, so a count
        // beyond three quarters of the characters after the dot cannot be true.
        bool claimsNoMoreThanItCarries (const juce::String& text)
        {
            const auto dot = text.indexOfChar ('.');
            if (dot <= 0 || dot > 10 || ! text.substring (0, dot).containsOnly ("0123456789"))
                return false;
            const auto claimed = text.substring (0, dot).getLargeIntValue();
            return claimed <= (juce::int64) (text.length() - dot - 1) * 3 / 4 + 2;
        }

        constexpr const char* hostStateTag = "VST3PluginState";
        constexpr const char* componentStateTag = "IComponent";

        constexpr std::int32_t fourCC (const char (&code)[5])
        {
            return (std::int32_t) (((std::uint32_t) (unsigned char) code[0] << 24) | ((std::uint32_t) (unsigned char) code[1] << 16)
                                   | ((std::uint32_t) (unsigned char) code[2] << 8) | (std::uint32_t) (unsigned char) code[3]);
        }

        constexpr auto bypassChunkId = fourCC ("VstW");  // Steinberg's bypass record before the bank
        constexpr auto bankId        = fourCC ("CcnK");
        constexpr auto chunkBankId   = fourCC ("FBCh");
        constexpr auto presetFileId  = fourCC ("VST3");
        constexpr int bankReservedBytes = 124;

        [[noreturn]] void stateError (const juce::String& message)
        {
            throw RenderError (ExitCode::state, message.toStdString());
        }

        juce::String fourCCText (std::int32_t code)
        {
            juce::String text;
            for (int shift = 24; shift >= 0; shift -= 8)
            {
                const auto c = (char) ((code >> shift) & 0xff);
                text += juce::CharacterFunctions::isPrintable (c) ? juce::String::charToString (c) : juce::String ("?");
            }
            return text;
        }

        // Reads the big-endian fields of a VST 2 bank, refusing to run past its end.
        class BigEndianReader final
        {
        public:
            explicit BigEndianReader (const juce::MemoryBlock& block) : data (block) {}

            bool canRead (size_t bytes) const { return offset + bytes <= data.getSize(); }

            std::int32_t readInt()
            {
                if (! canRead (4))
                    stateError ("the saved state ends in the middle of its VST3 component state");
                const auto value = (std::int32_t) juce::ByteOrder::bigEndianInt (static_cast<const char*> (data.getData()) + offset);
                offset += 4;
                return value;
            }

            void skip (size_t bytes)
            {
                if (! canRead (bytes))
                    stateError ("the saved state ends in the middle of its VST3 component state");
                offset += bytes;
            }

            juce::MemoryBlock readBlock (size_t bytes)
            {
                if (! canRead (bytes))
                    stateError ("the saved state is cut short: its chunk claims more bytes than there are");
                juce::MemoryBlock block (static_cast<const char*> (data.getData()) + offset, bytes);
                offset += bytes;
                return block;
            }

        private:
            const juce::MemoryBlock& data;
            size_t offset = 0;
        };

        // The XML of a block in the framework's binary form, or nothing. A state
        // file comes from anywhere, and the framework's reader cannot be trusted
        // with every text (it can read past its buffer, recurse until the stack
        // runs out, or expand entities for ever): what the plug-in itself would
        // not read is not read here either.
        std::unique_ptr<juce::XmlElement> readXml (const juce::MemoryBlock& block)
        {
            if (! lumodrave::isSafeToRead (block.getData(), (int) block.getSize()))
                return {};

            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

            if (xml != nullptr && ! lumodrave::hasAttributesOfOurKind (*xml))
                return {};

            return xml;
        }

        std::int32_t leadingFourCC (const juce::MemoryBlock& data)
        {
            return data.getSize() >= 4 ? (std::int32_t) juce::ByteOrder::bigEndianInt (data.getData()) : 0;
        }

        void checkProcessorBlock (const juce::MemoryBlock& block)
        {
            const auto xml = readXml (block);

            if (xml == nullptr)
                stateError ("the saved state's settings are not readable XML");

            if (! xml->getTagName().equalsIgnoreCase (identity::stateRootTag))
                stateError ("the saved state holds settings of something else (<" + xml->getTagName() + ">), not of "
                            + identity::pluginName);
        }

        void checkComponentState (const juce::MemoryBlock& data)
        {
            // A component state may also be the bare processor block (a component
            // that writes no VST 2 compatible bank).
            if (readXml (data) != nullptr)
                return checkProcessorBlock (data);

            BigEndianReader reader (data);
            auto id = reader.readInt();

            if (id == bypassChunkId)
            {
                reader.skip ((size_t) (std::uint32_t) reader.readInt());
                id = reader.readInt();
            }

            if (id != bankId)
                stateError ("the saved state's VST3 component state is not one this plug-in writes");

            reader.readInt();  // size of the rest of the bank

            if (reader.readInt() != chunkBankId)
                stateError ("the saved state's VST3 component state holds a bank of programs, not this plug-in's settings");

            const auto bankVersion = reader.readInt();
            const auto pluginCode = reader.readInt();

            if (pluginCode != identity::pluginCode)
                stateError ("the saved state belongs to another plug-in (code '" + fourCCText (pluginCode) + "', not '"
                            + fourCCText (identity::pluginCode) + "')");

            reader.readInt();  // plug-in version
            reader.readInt();  // number of programs

            if (bankVersion >= 1)
            {
                reader.readInt();  // current program
                reader.skip (bankReservedBytes);
            }

            const auto chunkSize = (std::uint32_t) reader.readInt();
            checkProcessorBlock (reader.readBlock (chunkSize));
        }
    }

    juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;

        if (const auto xml = readXml (hostState))
            if (const auto* child = xml->getChildByName (componentStateTag))
                if (const auto text = child->getAllSubText(); ! claimsNoMoreThanItCarries (text) || ! component.fromBase64Encoding (text))
                    component.reset();

        return component;
    }

    juce::MemoryBlock wrapAsHostState (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state (hostStateTag);
        state.createNewChildElement (componentStateTag)->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        return hostState;
    }

    Form recognise (const juce::MemoryBlock& data)
    {
        if (data.isEmpty())
            stateError ("the saved state is empty");

        const auto leading = leadingFourCC (data);

        if (leading == presetFileId)
            return Form::presetFile;

        if (leading == bypassChunkId || leading == bankId)
        {
            checkComponentState (data);
            return Form::componentState;
        }

        const auto xml = readXml (data);

        if (xml == nullptr)
            stateError ("not a saved state of " + juce::String (identity::pluginName) + " in any form the renderer knows");

        if (xml->hasTagName (hostStateTag))
        {
            const auto component = componentStateOf (data);

            if (component.isEmpty())
                stateError ("the saved host state holds no VST3 component state");

            checkComponentState (component);
            return Form::hostState;
        }

        checkProcessorBlock (data);
        return Form::processorBlock;
    }
}

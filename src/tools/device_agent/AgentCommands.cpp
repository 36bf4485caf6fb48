/*
 * Answers agent commands for a simulated device. SplitCommandLine turns a command line into words,
 * and RunCommand reads the first word as the command. The configuration's Error fault is checked
 * before any command is dispatched. GetMountPoints collects the root and the present cards through
 * SpaceOf into one reply.
 */
#include "tools/device_agent/AgentCommands.h"

#include "tools/device_simulator/StorageSpace.h"

#include <optional>

namespace tools::device_agent
{
namespace
{

using tools::device_simulator::DeviceConfig;

std::string Reply(const std::string& header, const std::string& body)
{
    return "[" + header + "]\n" + body;
}

std::optional<std::string> MountPoints(const DeviceConfig& config)
{
    // Index -1 asks for the root; without the root the whole reply becomes an error, even when
    // cards exist.
    const auto root = tools::device_simulator::SpaceOf(config, -1);
    if (!root)
    {
        return std::nullopt;
    }
    std::string body;
    auto append = [&body](const tools::device_simulator::StorageSpace& space)
    {
        // For example, a storage at "/x" with 100 bytes free of 400 gives "\"/x\":100/400;".
        body += "\"" + space.devicePath + "\":" + std::to_string(space.freeBytes) + "/" +
                std::to_string(space.totalBytes) + ";";
    };
    append(*root);
    for (size_t card = 0; card < config.cards.size(); ++card)
    {
        // A card whose folder is missing is not inserted: it is left out.
        if (const auto space = tools::device_simulator::SpaceOf(config, static_cast<int>(card)))
        {
            append(*space);
        }
    }
    return body;
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::string current;
    bool inQuotes = false;
    bool inWord = false;
    for (const char c : commandLine)
    {
        // A quote toggles grouping and starts a word, so a"b c" gives one word, ab c, and "" alone
        // gives an empty word.
        if (c == '"')
        {
            inQuotes = !inQuotes;
            inWord = true;
        }
        else if ((c == ' ' || c == '\t') && !inQuotes)
        {
            if (inWord)
            {
                words.push_back(current);
            }
            current.clear();
            inWord = false;
        }
        else
        {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
    {
        words.push_back(current);
    }
    return words;
}

std::string RunCommand(const DeviceConfig& config, const std::vector<std::string>& words)
{
    // An empty word list gives an empty command, which gets "not implemented".
    const std::string command = words.empty() ? std::string() : words.front();
    // This fault answers every command, known or not, before any dispatch.
    if (config.agentFault == tools::device_simulator::AgentFault::Error)
    {
        return Reply("error occured", command);
    }
    if (command == "GetMountPoints")
    {
        const auto body = MountPoints(config);
        return body ? Reply(command, *body) : Reply("error occured", command);
    }
    return Reply("not implemented", command);
}

} // namespace tools::device_agent

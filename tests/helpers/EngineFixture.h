#pragma once

#include "config/Csv.h"
#include "engine/RequestEngine.h"
#include "helpers/TestHelpers.h"

#include <functional>
#include <string>

namespace quillet::test
{
/** An engine with a map and a command table given as file text. */
struct EngineFixture
{
    EngineFixture (const std::string& mapText, const std::string& commandText, std::string boundary = {})
    {
        engine.Install (CsvTable::FromRows (CsvReadRowsFromText (mapText)),
                        CsvTable::FromRows (CsvReadRowsFromText (commandText)),
                        std::move (boundary), {});
    }

    StateFlags Flags() const { return engine.GetStateFlags(); }
    std::int32_t VarA() const { return engine.GetVarA(); }

    RequestEngine engine;
};

inline const char* const kMapHeader = "Channel,Type,Controller #,Value,Action,Param1,Param2\n";
inline const char* const kCommandHeader = "Command,Request,Transform\n";
} // namespace quillet::test

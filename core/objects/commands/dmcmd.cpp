// core/objects/commands/dmcmd.cpp — allocation and release of command records
// with their blocks, command names and command type data.

#include "core/objects/commands/dmcmd.h"

#include "core/objects/variants/kindforms.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace {

// Command id to the string id of its name in the message texts.
struct CommandName {
    LONG cmdId;
    UINT stringId;
};

constexpr CommandName kCommandNames[] = {
    {3, 1224},  {4, 1225},  {5, 1226},  {6, 1228},  {7, 1230},  {8, 1231},  {9, 1232},  {10, 1233},
    {11, 1234}, {12, 1235}, {13, 1236}, {14, 1237}, {15, 1238}, {16, 1239}, {18, 1240}, {19, 1243},
    {20, 1244}, {21, 1245}, {23, 1248}, {24, 1249}, {25, 1250}, {26, 1251}, {27, 1252}, {28, 1253},
    {30, 1255}, {31, 1257}, {32, 1241}, {34, 1258}, {35, 1259}, {36, 1260}, {37, 1261}, {38, 1262},
    {39, 1263}, {40, 1264}, {41, 1266}, {42, 1267}, {43, 1268}, {44, 1269}, {45, 1272}, {46, 1270},
    {47, 1271}, {48, 1273}, {49, 1275}, {50, 1265}, {51, 1247}, {54, 1256}, {55, 1276}, {56, 1277},
    {57, 1278}, {58, 1279}, {59, 1227}, {61, 1274}, {62, 1284}, {63, 1285}, {64, 1286}, {65, 1287},
    {66, 1229}, {67, 1288}, {68, 1289}, {69, 1290}, {70, 1291}, {71, 1292}, {72, 1297}, {73, 1298},
    {200, 1280}, {201, 1281}, {202, 1293}, {203, 1294}, {204, 1295}, {212, 1283}, {214, 1296},
};

// Commands that share one row of type data.
struct CommandType {
    std::initializer_list<LONG> cmdIds;
    LONG settings[5];
    LONG count;
};

const CommandType kCommandTypes[] = {
    {{3, 15, 19, 21, 56, 57, 58, 60}, {1, 0, 0, 0, 0}, 0},
    {{4, 6, 7, 9, 23, 24, 26, 36, 38, 41, 43, 59, 66, 67, 68, 70}, {1, 0, 0, 0, 0}, 1},
    {{25, 55}, {1, 0, 0, 0, 0}, 100},
    {{63, 64}, {1, 0, 0, 0, 0}, 10},
    {{5, 12, 14, 42, 69}, {0, 1, 1, 0, 0}, 1},
    {{8, 10, 11, 13, 34, 37, 50}, {0, 1, 1, 1, 0}, 1},
    {{16}, {0, 1, 1, 0, 0}, 100},
    {{18, 28, 31, 32, 35, 39, 40, 44, 45, 47, 48, 49, 54, 61, 62, 65, 72, 73}, {0, 1, 1, 1, 1}, 100},
    {{20}, {0, 1, 1, 0, 1}, 100},
    {{27}, {0, 1, 1, 1, 1}, 20},
    {{30, 46, 51, 71}, {0, 1, 0, 0, 0}, 1},
};

constexpr int kNameBufferSize = 256;

} // namespace

HRESULT vyxdmobj_DmCmdAllocCreateFromVariant(DmObj** obj, const VARIANT* variant)
{
    try {
        return kindforms::dmCmdAllocCreate(obj, variant);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

void vyxdmobj_DmCmdAllocFree(DmObj** obj) { kindforms::dmCmdAllocFree(obj); }

HRESULT vyxdmobj_DocCmdAllocCreateFromVariant(DmObj** obj, const VARIANT* variant)
{
    try {
        return kindforms::docCmdAllocCreate(obj, variant);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

void vyxdmobj_DocCmdAllocFree(DmObj** obj) { kindforms::docCmdAllocFree(obj); }

HRESULT vyxdmobj_DmCmdGetNameFromVyxCmdId(char* name, LONG cmdId)
{
    if (!name)
        return E_FAIL;
    name[0] = '\0';
    const auto* found = std::find_if(std::begin(kCommandNames), std::end(kCommandNames),
                                     [&](const CommandName& c) { return c.cmdId == cmdId; });
    if (found != std::end(kCommandNames))
        vyxdmmsg_messagesRscSNPrintf(name, kNameBufferSize, found->stringId);
    return S_OK;
}

HRESULT vyxdmobj_DmCmdGetDataByCmdType(DmCmdTypeData* data, LONG cmdId)
{
    if (!data)
        return E_FAIL;
    std::memset(static_cast<void*>(data), 0, sizeof *data);
    data->cmdId = cmdId;
    char name[kNameBufferSize];
    vyxdmobj_DmCmdGetNameFromVyxCmdId(name, cmdId);
    vyxutil_utlSafeStrcpy(data->achName, name);
    for (const CommandType& type : kCommandTypes) {
        if (std::find(type.cmdIds.begin(), type.cmdIds.end(), cmdId) == type.cmdIds.end())
            continue;
        std::copy(std::begin(type.settings), std::end(type.settings), data->settings);
        data->lCount = type.count;
        return S_OK;
    }
    return E_FAIL;
}

// interfaces/vyxdmstable.h — the dispatch description of IVyxDmsLibrary:
// names and dispatch ids of its members, in slot order. Every library driver
// answers by name through it.
#pragma once

#include "platform/dispatch.h"
#include "interfaces/vyxdms.h"

inline const plat::DispatchTable& vyxDmsLibraryDispatchTable()
{
    using T = plat::DispatchTableOf<IVyxDmsLibrary>;
    static const plat::DispatchTable table(IID_IVyxDmsLibrary, {
        T::propget<&IVyxDmsLibrary::get_Session>("Session", 1),
        T::propput<&IVyxDmsLibrary::put_Session>("Session", 1),
        T::propget<&IVyxDmsLibrary::get_LibraryType>("LibraryType", 3),
        T::method<&IVyxDmsLibrary::GetVersion>("GetVersion", 4),
        T::method<&IVyxDmsLibrary::SessionLogin>("SessionLogin", 5, {.optional = 1}),
        T::method<&IVyxDmsLibrary::SessionLogout>("SessionLogout", 6),
        T::method<&IVyxDmsLibrary::ObjectCmd>("ObjectCmd", 7),
        T::method<&IVyxDmsLibrary::SearchForObjects>("SearchForObjects", 8),
        T::method<&IVyxDmsLibrary::CfgCmd>("CfgCmd", 9),
        T::method<&IVyxDmsLibrary::VyxSearch>("VyxSearch", 10),
        T::method<&IVyxDmsLibrary::CfgArchive>("CfgArchive", 11),
        T::method<&IVyxDmsLibrary::DocIdCmd>("DocIdCmd", 12),
        T::method<&IVyxDmsLibrary::CfgReplicate>("CfgReplicate", 13),
        T::method<&IVyxDmsLibrary::DocCmd>("DocCmd", 14),
        T::method<&IVyxDmsLibrary::FolderCmd>("FolderCmd", 15),
        T::method<&IVyxDmsLibrary::VyxSearchCmd>("VyxSearchCmd", 16),
        T::method<&IVyxDmsLibrary::CreateUpload>("CreateUpload", 17),
        T::propget<&IVyxDmsLibrary::get_AdminEnabled>("AdminEnabled", 18, {.types = {plat::VT_BOOL}}),
        T::propput<&IVyxDmsLibrary::put_AdminEnabled>("AdminEnabled", 18, {.types = {plat::VT_BOOL}}),
        T::propget<&IVyxDmsLibrary::get_LoggingEnabled>("LoggingEnabled", 20, {.types = {plat::VT_BOOL}}),
        T::propget<&IVyxDmsLibrary::get_LogFileName>("LogFileName", 21),
    });
    return table;
}

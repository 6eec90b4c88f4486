#pragma once
// The named filters of one table: name -> condition, kept in the profile
// under "Filters\<table id>" and compiled for their table. The application
// keeps one set per table id in its table catalog; these helpers work on one set
// that the caller holds (a copy, or the entry under the store's lock).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>

#include "client/script/CompiledExpression.h"

class CProfile;
class CTableCatalog;

using FILTER_SET = std::map<QString, S_COMPILEDEXPRESSION>;

// "Filters\<table id>".
QString FilterSection(int32_t tableId);

// Saving replaces the section: the number of filters under "Count", the names
// under "1".."n" in name order and each condition in its own subsection.
// Loading replaces or adds the filters it finds (empty names are skipped);
// it does not compile.
void SerializeFilters(CProfile& profile, const QString& section, FILTER_SET& filters, bool save);
void CompileFilters(CTableCatalog& tables, FILTER_SET& filters, int32_t tableId);
// Appends each name the list does not hold yet.
void CollectFilterNames(const FILTER_SET& filters, QStringList& list);
// Moves the condition to the new name (replacing a filter of that name); nothing when the old name is missing.
void RenameFilter(const QString& oldName, FILTER_SET& filters, const QString& newName);
void DeleteFilter(FILTER_SET& filters, const QString& name);

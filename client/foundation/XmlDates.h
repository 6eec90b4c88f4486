#pragma once
// Dates in the program's XML files: local time written "%m/%d/%Y %H:%M:%S"
// and read back as six numbers "%d/%d/%d %d:%d:%d". Stateless; any thread.
#include <QString>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>

// Seconds since 1970 as local time in the file form.
QString FormatXmlDate(int64_t seconds);
// The time of a stored date; none when the six numbers are not all there or
// do not make a date (a month of 13, a minute of 60).
std::optional<int64_t> ParseXmlDate(const QString& text);
// The program log's line for a failed XML step: "Code = %08lx Code meaning = %s %s".
QString XmlErrorLine(uint32_t code, const QString& meaning, const QString& description);

// Error codes the XML steps report, as stored files and callers expect them.
constexpr uint32_t XML_E_POINTER = 0x80004003u;       // a missing attribute or element
constexpr uint32_t XML_E_TYPEMISMATCH = 0x80020005u;  // a value that is not what it should be
constexpr uint32_t XML_E_FAIL = 0x80004005u;          // the file cannot be read or written

// Parses an XML file for reading only (no DTD processing); false when it
// cannot be read or is not well-formed.
bool ParseXmlFile(const QString& path, pugi::xml_document& document);

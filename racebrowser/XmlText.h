#pragma once
// The text of an XML file as UTF-8 for the XML parser: a declared
// single-byte code page the parser does not know (the browser's files come
// from Windows machines) is converted, and the declaration then says UTF-8.
#include <QByteArray>
#include <string>

std::string XmlTextAsUtf8(const QByteArray& bytes);

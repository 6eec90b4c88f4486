#pragma once
// A game's mail folder in a temporary directory, with helpers to write and
// read its index files and message files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "client/document/DocumentServices.h"

class CMailFolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        m_mail = m_temp.path() + QStringLiteral("/Alpha.mail/");
        ASSERT_TRUE(QDir().mkpath(m_mail));
    }

    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(path.left(path.lastIndexOf(u'/')));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray ReadFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An index of the folder (relative to the mail folder, "" for the root) with the given entries.
    void WriteIndex(const QString& folder, const std::string& messages) {
        WriteFile(
            m_mail + folder + QStringLiteral("index.xml"),
            QByteArray::fromStdString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>" + messages + "</root>"));
    }
    // The entries of a folder's index, each as "attr=value,attr=value" in document order.
    std::vector<std::string> Entries(const QString& folder = QString()) {
        pugi::xml_document doc;
        const QByteArray bytes = ReadFile(m_mail + folder + QStringLiteral("index.xml"));
        std::vector<std::string> out;
        if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()))) return {"<unreadable>"};
        for (pugi::xml_node n : doc.child("root").children("message")) {
            std::string s;
            for (pugi::xml_attribute a : n.attributes()) {
                if (std::string(a.name()) == "received") continue;  // the time of storing
                if (!s.empty()) s += ",";
                s += std::string(a.name()) + "=" + a.value();
            }
            for (pugi::xml_node to : n.children("to")) s += std::string(";to:") + to.attribute("to_planet").value();
            out.push_back(s);
        }
        return out;
    }
    bool Exists(const QString& relative) const { return QFile::exists(m_mail + relative); }

    QTemporaryDir m_temp;
    QString m_mail;
    S_MAILINDEX m_index;
};

// An index entry of a received message.
inline std::string Msg(const std::string& file, const std::string& status, const std::string& extra = {}) {
    return "<message file=\"" + file + "\" status=\"" + status + "\" " + extra + "/>";
}

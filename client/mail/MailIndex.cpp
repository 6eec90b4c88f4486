/*
 * Holds one folder's index document in memory and gives the mail components their access to its
 * entries and to the message files beside it. Load parses a file into the shared S_MAILINDEX and
 * remembers its path, and Save writes to that path, so a change runs as Load, edit, Save under one
 * hold of the lock. The nodes handed out are handles into that document and end with the next
 * Load, which resets it. The helpers in MAIL keep no state of their own and work on the nodes and
 * paths they are given.
 */
#include "client/mail/MailIndex.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <sstream>

#include "client/foundation/Log.h"
#include "platform/SafeSave.h"

namespace {
QByteArray Utf8(const QString& text) { return text.toUtf8(); }
}  // namespace

// The path is set and the old document dropped before the file is opened. After a failed load
// GetRoot is therefore empty and Save refuses, so entries of the folder loaded before cannot land
// in this one's index.
bool CMailIndex::Load(const QString& path) {
    m_index.path = path;
    m_index.document.reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // No DTD processing: entities in a received or damaged file must not expand.
    const pugi::xml_parse_result result = m_index.document.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                                       pugi::parse_default & ~pugi::parse_doctype);
    // pugixml keeps the part it parsed before an error, so the reset is needed to stop a damaged
    // index from being used or saved cut short. Well-formed XML with another top element is
    // refused too.
    if (!result || !m_index.document.child("root")) {
        m_index.document.reset();
        return false;
    }
    return true;
}

pugi::xml_node CMailIndex::GetRoot() const { return m_index.document.child("root"); }

std::vector<pugi::xml_node> CMailIndex::SelectMessages() const {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : GetRoot().children("message")) out.push_back(n);
    return out;
}

bool CMailIndex::Save() {
    if (!GetRoot() || m_index.path.isEmpty()) return false;
    std::ostringstream text;
    m_index.document.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    std::string error;
    if (!SafeSave::WriteFile(QFile::encodeName(m_index.path).toStdString(), text.str(), error)) {
        WriteLog(QStringLiteral("! Cannot save \"%1\": %2").arg(m_index.path, QString::fromStdString(error)));
        return false;
    }
    return true;
}

namespace MAIL {

std::vector<pugi::xml_node> SelectMessagesByAttribute(pugi::xml_node node, const char* name, const QString& value) {
    std::vector<pugi::xml_node> out;
    const QByteArray wanted = Utf8(value);
    for (pugi::xml_node n : node.children("message")) {
        const pugi::xml_attribute a = n.attribute(name);
        // Compares UTF-8 bytes, so case counts. An entry without the attribute does not match even
        // when the wanted value is empty.
        if (a && wanted == a.value()) out.push_back(n);
    }
    return out;
}

pugi::xml_node AppendMessageElement(pugi::xml_node node) { return node.append_child("message"); }

void SetXMLAttribute(pugi::xml_node element, const char* name, const QString& value) {
    pugi::xml_attribute a = element.attribute(name);
    if (!a) a = element.append_attribute(name);
    a.set_value(Utf8(value).constData());
}

void SetTurnAttribute(pugi::xml_node element, int turn) { SetXMLAttribute(element, "turn", QString::number(turn)); }

QString GetXMLAttribute(pugi::xml_node node, const char* name) {
    const pugi::xml_attribute a = node.attribute(name);
    // A null node yields a null attribute, so a missing child element ends in the same exception
    // as a missing attribute.
    if (!node || !a)
        throw CMailXmlError{kMailErrorPointer,
                            QStringLiteral("The attribute \"%1\" is missing").arg(QLatin1String(name))};
    return QString::fromUtf8(a.value());
}

bool HasXMLAttribute(pugi::xml_node node, const char* name) { return bool(node.attribute(name)); }

std::vector<pugi::xml_node> SelectRecipientElements(pugi::xml_node node) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : node.children("to")) out.push_back(n);
    return out;
}

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    if (name.compare(QLatin1String("index.xml"), Qt::CaseInsensitive) == 0) return false;
    // Counts bytes, not characters: 128 letters of two UTF-8 bytes each make 256 and are refused.
    if (name.toUtf8().size() > 255) return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

QString FormatReceivedTime() { return QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")); }

qint64 ParseReceivedTime(const QString& text) {
    int v[6] = {0, 0, 0, 0, 0, 0};
    const QByteArray bytes = text.toLatin1();
    const int n = sscanf(bytes.constData(), "%d/%d/%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    if (n < 6) return QDateTime::currentSecsSinceEpoch();
    // "03/07/2024 18:05:09" fills v with 3, 7, 2024, 18, 5, 9 and becomes 7 March 2024. Six
    // numbers that form no date, such as month 13, fall through to the current time as well.
    const QDateTime t(QDate(v[2], v[0], v[1]), QTime(v[3], v[4], v[5]));
    return t.isValid() ? t.toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
}

bool CopyFileNoReplace(const QString& from, const QString& to) {
    const QByteArray src = QFile::encodeName(from), dst = QFile::encodeName(to);
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL tests for the name and creates it in one step, so no other process can slip a file in
    // between. When this fails the target is not ours and must not be unlinked.
    const int out = ::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // A write may take only part of the block: of 65536 bytes read and 40000 written, the next
        // turn writes the remaining 25536 from buffer + 40000.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) break;
    }
    // A delayed write error can show up as late as fsync or close, so both decide the result.
    // Callers may delete the source once this returns true.
    if (::fsync(out) != 0) ok = false;
    ::close(in);
    if (::close(out) != 0) ok = false;
    // A half copy must not take the name: the next delivery would be refused as a duplicate.
    if (!ok) ::unlink(dst.constData());
    return ok;
}

bool MoveFileNoReplace(const QString& from, const QString& to) {
    const QByteArray src = QFile::encodeName(from), dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors mean that the flag is not supported. Others, such as EEXIST for a
    // taken name, are the final answer and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (::link(src.constData(), dst.constData()) != 0) return false;
    // If the old name cannot be removed, the new one is withdrawn, so the file does not stay under
    // two names.
    if (::unlink(src.constData()) != 0) {
        ::unlink(dst.constData());
        return false;
    }
    return true;
}

QString ErrorLine(uint32_t code, const QString& what) {
    // The code is padded to eight hexadecimal digits: 5 is written as 00000005.
    return QStringLiteral("Code = %1 Code meaning = %2").arg(code, 8, 16, QLatin1Char('0')).arg(what);
}

}  // namespace MAIL

/*
 * Turns a StorageNode tree into a flat sequence of fields and back. A node is four counted lists
 * of names and values, its wide and narrow text, then a counted list of keys, each followed by
 * that child's whole subtree. WriteNode and ReadNode walk this layout recursively and must change
 * together, as must the magic, version and seed that the constructor and Commit handle before the
 * tree. Damage found while reading leaves the constructor as a CScenarioException.
 */
#include "server/scenario/StructuredStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Archive.h"
#include "platform/SafeSave.h"
#include "server/kernel/SecureFile.h"
#include "server/scenario/ScenarioException.h"

namespace SCENARIO {
namespace {

using VORLAX_KERNEL::CSecureFile;

// A damaged file cannot nest deeper than this; a scenario needs five levels.
constexpr int kMaxDepth = 64;

// Thrown by the read helpers below and caught in the constructor, which knows the path for the
// message.
struct Damaged {};

void WriteNode(CSecureFile& out, const StorageNode& node) {
    out.WriteInt(static_cast<int32_t>(node.wideTexts.size()));
    for (const auto& [name, value] : node.wideTexts) {
        out.WriteWideString(name);
        out.WriteWideString(value);
    }
    out.WriteInt(static_cast<int32_t>(node.narrowTexts.size()));
    for (const auto& [name, value] : node.narrowTexts) {
        out.WriteWideString(name);
        out.WriteString(value);
    }
    out.WriteInt(static_cast<int32_t>(node.integers.size()));
    for (const auto& [name, value] : node.integers) {
        out.WriteWideString(name);
        out.WriteInt(value);
    }
    out.WriteInt(static_cast<int32_t>(node.reals.size()));
    for (const auto& [name, value] : node.reals) {
        out.WriteWideString(name);
        out.WriteDouble(value);
    }
    out.WriteWideString(node.wideText);
    out.WriteString(node.narrowText);
    out.WriteInt(static_cast<int32_t>(node.children.size()));
    for (const auto& [key, child] : node.children) {
        out.WriteWideString(key);
        WriteNode(out, *child);
    }
}

std::u16string Wide(CSecureFile& in) {
    std::u16string text;
    if (!in.ReadWideString(text)) throw Damaged{};
    return text;
}

std::string Narrow(CSecureFile& in) {
    std::string text;
    if (!in.ReadString(text)) throw Damaged{};
    return text;
}

// Counts are taken as stored (0 or less reads nothing); every item read past
// the end of the file raises, so a huge count ends at the file's end.
void ReadNode(CSecureFile& in, StorageNode& node, int depth) {
    // The root is depth 0, so a node at depth 64 is still read and one at 65 raises before its
    // fields are touched.
    if (depth > kMaxDepth) throw Damaged{};
    node.Clear();
    for (int32_t i = 0, n = in.ReadInt(); i < n; ++i) {
        // The name needs its own statement: inside the assignment below, the right side would be
        // evaluated first and take the name for the value. A repeated name keeps the last value.
        std::u16string name = Wide(in);
        node.wideTexts[name] = Wide(in);
    }
    for (int32_t i = 0, n = in.ReadInt(); i < n; ++i) {
        std::u16string name = Wide(in);
        node.narrowTexts[name] = Narrow(in);
    }
    for (int32_t i = 0, n = in.ReadInt(); i < n; ++i) {
        std::u16string name = Wide(in);
        node.integers[name] = in.ReadInt();
    }
    for (int32_t i = 0, n = in.ReadInt(); i < n; ++i) {
        std::u16string name = Wide(in);
        node.reals[name] = in.ReadDouble();
    }
    node.wideText = Wide(in);
    node.narrowText = Narrow(in);
    for (int32_t i = 0, n = in.ReadInt(); i < n; ++i) {
        std::u16string key = Wide(in);
        auto child = std::make_shared<StorageNode>();
        ReadNode(in, *child, depth + 1);
        node.AddChild(key, std::move(child));
    }
}

std::u16string Quoted(const std::filesystem::path& path) { return u"\"" + path.u16string() + u"\""; }

}  // namespace

CStructuredStorage::CStructuredStorage(const std::filesystem::path& path, bool forWriting)
    : CTreeStorage(true), m_forWriting(forWriting), m_path(path) {
    if (forWriting) return;
    CSecureFile in;
    if (!in.OpenNarrow(path.string(), "rb")) throw CScenarioException(u"Can't open " + Quoted(path) + u".");
    auto tree = std::make_shared<StorageNode>();
    int32_t version = 0;
    try {
        if (in.ReadUInt() != kMagic) throw Damaged{};
        version = in.ReadInt();
        // The seed comes after magic and version and before the tree, in the order Commit writes
        // them.
        in.ReadSeed();
        ReadNode(in, *tree, 0);
        char extra = 0;
        if (in.ReadRaw(&extra, 1) != 0) throw Damaged{};  // bytes after the tree: not a file of ours
    } catch (const Damaged&) {
        throw CScenarioException(u"File " + Quoted(path) + u" is not valid scenario file.");
    } catch (const CArchiveException&) {
        throw CScenarioException(u"File " + Quoted(path) + u" is not valid scenario file.");
    }
    // Only a completely read file becomes the tree.
    ResetRoot(std::move(tree));
    m_version = version;
}

// A view has no path and is not for writing, so Commit on it does nothing.
CStructuredStorage::CStructuredStorage(ViewTag, int version) : CTreeStorage(true), m_version(version) {}

std::unique_ptr<CTreeStorage> CStructuredStorage::MakeView() const {
    return std::unique_ptr<CTreeStorage>(new CStructuredStorage(ViewTag{}, m_version));
}

void CStructuredStorage::Commit() {
    if (!m_forWriting) return;
    std::filesystem::path temp = m_path;
    temp += ".tmp";
    bool ok = false;
    {
        // This scope ends before the replace below, so the temporary file is closed by the time it
        // is moved.
        CSecureFile out;
        if (out.OpenNarrow(temp.string(), "wb")) {
            ::chmod(temp.c_str(), 0600);
            out.WriteUInt(kMagic);
            out.WriteInt(m_version);
            out.WriteSeed();
            WriteNode(out, *Root());
            ok = out.Flush();
            // Close stands first so that it runs even when Flush failed; either failure keeps ok
            // false.
            ok = out.Close() && ok;
        }
    }
    std::string error;
    // The old file is touched only after a complete write; any earlier failure goes straight to
    // removing the temporary file.
    if (ok) ok = SafeSave::Replace(temp.string(), m_path.string(), error);
    if (!ok) {
        ::unlink(temp.c_str());
        throw CScenarioException(u"Can't save " + Quoted(m_path) + u".");
    }
}

}  // namespace SCENARIO

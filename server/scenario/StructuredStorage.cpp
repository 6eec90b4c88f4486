#include "server/scenario/StructuredStorage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/Rand250.h"
#include "server/scenario/MaskSeed.h"
#include "server/scenario/ScenarioException.h"

namespace SCENARIO {
namespace {

// Bounds for damaged files: the format itself sets none.
constexpr uintmax_t kMaxFileBytes = 256u * 1024 * 1024;
constexpr int kMaxDepth = 64;

// Every item is XORed with fresh words of the mask generator, one word per
// started 4 bytes, low byte first; unused bytes of a last word are dropped.
class MaskedWriter {
public:
    MaskedWriter() : m_mask(kMaskedFileSeed) {}

    void Item(const void* data, size_t n) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t word = 0; word * 4 < n; ++word) {
            uint32_t mask = m_mask.Next();
            for (size_t j = word * 4; j < n && j < word * 4 + 4; ++j)
                m_out.push_back(bytes[j] ^ static_cast<uint8_t>(mask >> (8 * (j % 4))));
        }
    }
    void Int(int32_t v) { Item(&v, 4); }
    void UInt(uint32_t v) { Item(&v, 4); }
    void Double(double v) { Item(&v, 8); }
    void Narrow(const std::string& text) {
        Int(static_cast<int32_t>(text.size()));
        Item(text.data(), text.size());
    }
    void Wide(const std::u16string& text) {
        Int(static_cast<int32_t>(text.size() * 2));
        std::vector<uint8_t> bytes;
        bytes.reserve(text.size() * 2);
        for (char16_t c : text) {
            bytes.push_back(static_cast<uint8_t>(c));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        Item(bytes.data(), bytes.size());
    }
    std::vector<uint8_t>& Bytes() { return m_out; }

private:
    rand250 m_mask;
    std::vector<uint8_t> m_out;
};

struct Damaged {};

// Reads the items back; any item that would run past the end is damage.
class MaskedReader {
public:
    explicit MaskedReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes), m_mask(kMaskedFileSeed) {}

    void Item(void* data, size_t n) {
        if (n > m_bytes.size() - m_pos)
            throw Damaged{};
        auto* out = static_cast<uint8_t*>(data);
        for (size_t word = 0; word * 4 < n; ++word) {
            uint32_t mask = m_mask.Next();
            for (size_t j = word * 4; j < n && j < word * 4 + 4; ++j)
                out[j] = m_bytes[m_pos + j] ^ static_cast<uint8_t>(mask >> (8 * (j % 4)));
        }
        m_pos += n;
    }
    int32_t Int() {
        int32_t v;
        Item(&v, 4);
        return v;
    }
    uint32_t UInt() {
        uint32_t v;
        Item(&v, 4);
        return v;
    }
    double Double() {
        double v;
        Item(&v, 8);
        return v;
    }
    void Seed() {
        uint32_t seed = UInt();
        if (seed != 0)
            m_mask.Seed(seed);
    }
    // A count of entries, each at least minBytes long; a negative count means none.
    int32_t Count(size_t minBytes) {
        int32_t n = Int();
        if (n > 0 && static_cast<size_t>(n) > Remaining() / minBytes)
            throw Damaged{};
        return n;
    }
    std::string Narrow() {
        int32_t n = Int();
        std::string text;
        if (n > 0) {
            CheckLength(n);
            text.resize(n);
            Item(text.data(), n);
        }
        return text;
    }
    std::u16string Wide() {
        int32_t n = Int();
        std::u16string text;
        if (n > 0) {
            CheckLength(n);
            std::vector<uint8_t> bytes(n);
            Item(bytes.data(), n);
            text.resize(n / 2);
            for (size_t i = 0; i < text.size(); ++i)
                text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
        return text;
    }
    size_t Remaining() const { return m_bytes.size() - m_pos; }

private:
    void CheckLength(int32_t n) const {
        if (static_cast<size_t>(n) > Remaining())
            throw Damaged{};
    }
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos = 0;
    rand250 m_mask;
};

void WriteNode(MaskedWriter& out, const StorageNode& node) {
    out.Int(static_cast<int32_t>(node.wideTexts.size()));
    for (const auto& [name, value] : node.wideTexts) {
        out.Wide(name);
        out.Wide(value);
    }
    out.Int(static_cast<int32_t>(node.narrowTexts.size()));
    for (const auto& [name, value] : node.narrowTexts) {
        out.Wide(name);
        out.Narrow(value);
    }
    out.Int(static_cast<int32_t>(node.integers.size()));
    for (const auto& [name, value] : node.integers) {
        out.Wide(name);
        out.Int(value);
    }
    out.Int(static_cast<int32_t>(node.reals.size()));
    for (const auto& [name, value] : node.reals) {
        out.Wide(name);
        out.Double(value);
    }
    out.Wide(node.wideText);
    out.Narrow(node.narrowText);
    out.Int(static_cast<int32_t>(node.children.size()));
    for (const auto& [key, child] : node.children) {
        out.Wide(key);
        WriteNode(out, *child);
    }
}

// The smallest entries: a name (its count) and a value of 4 bytes; a child is
// a key and a record of seven items.
constexpr size_t kMinValueEntry = 8;
constexpr size_t kMinChildEntry = 4 + 28;

void ReadNode(MaskedReader& in, StorageNode& node, int depth) {
    if (depth > kMaxDepth)
        throw Damaged{};
    node.Clear();
    for (int32_t i = 0, n = in.Count(kMinValueEntry); i < n; ++i) {
        std::u16string name = in.Wide();
        node.wideTexts[name] = in.Wide();
    }
    for (int32_t i = 0, n = in.Count(kMinValueEntry); i < n; ++i) {
        std::u16string name = in.Wide();
        node.narrowTexts[name] = in.Narrow();
    }
    for (int32_t i = 0, n = in.Count(kMinValueEntry); i < n; ++i) {
        std::u16string name = in.Wide();
        node.integers[name] = in.Int();
    }
    for (int32_t i = 0, n = in.Count(kMinValueEntry); i < n; ++i) {
        std::u16string name = in.Wide();
        node.reals[name] = in.Double();
    }
    node.wideText = in.Wide();
    node.narrowText = in.Narrow();
    for (int32_t i = 0, n = in.Count(kMinChildEntry); i < n; ++i) {
        std::u16string key = in.Wide();
        auto child = std::make_shared<StorageNode>();
        ReadNode(in, *child, depth + 1);
        node.AddChild(key, std::move(child));
    }
}

std::u16string Quoted(const std::filesystem::path& path) { return u"\"" + path.u16string() + u"\""; }

[[noreturn]] void NotValid(const std::filesystem::path& path) {
    throw CScenarioException(u"File " + Quoted(path) + u" is not valid scenario file.");
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void SyncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

CStructuredStorage::CStructuredStorage(const std::filesystem::path& path, bool forWriting)
    : CTreeStorage(true), m_forWriting(forWriting), m_path(path) {
    if (forWriting)
        return;
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(path, ec);
    std::ifstream file(path, std::ios::binary);
    if (ec || !file)
        throw CScenarioException(u"Can't open " + Quoted(path) + u".");
    if (size > kMaxFileBytes)
        NotValid(path);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!bytes.empty() && !file.read(reinterpret_cast<char*>(bytes.data()), bytes.size()))
        throw CScenarioException(u"Can't open " + Quoted(path) + u".");
    Decode(bytes, *Root(), m_version, path);
}

CStructuredStorage::CStructuredStorage(ViewTag, int version) : CTreeStorage(true), m_version(version) {}

std::unique_ptr<CTreeStorage> CStructuredStorage::MakeView() const {
    return std::unique_ptr<CTreeStorage>(new CStructuredStorage(ViewTag{}, m_version));
}

std::vector<uint8_t> CStructuredStorage::Encode(const StorageNode& root, int version) {
    MaskedWriter out;
    out.UInt(kMagic);
    out.Int(version);
    out.UInt(0);  // seed word: keep the mask generator as it is
    WriteNode(out, root);
    return std::move(out.Bytes());
}

void CStructuredStorage::Decode(const std::vector<uint8_t>& bytes, StorageNode& root, int& version,
                                const std::filesystem::path& pathForMessages) {
    MaskedReader in(bytes);
    try {
        if (in.UInt() != kMagic)
            NotValid(pathForMessages);
        int32_t fileVersion = in.Int();
        in.Seed();
        auto tree = std::make_shared<StorageNode>();
        ReadNode(in, *tree, 0);
        if (in.Remaining() != 0)
            throw Damaged{};
        // Only a completely read file replaces the tree.
        root.Clear();
        root.wideTexts = std::move(tree->wideTexts);
        root.narrowTexts = std::move(tree->narrowTexts);
        root.integers = std::move(tree->integers);
        root.reals = std::move(tree->reals);
        root.wideText = std::move(tree->wideText);
        root.narrowText = std::move(tree->narrowText);
        root.children = std::move(tree->children);
        version = fileVersion;
    } catch (const Damaged&) {
        NotValid(pathForMessages);
    }
}

void CStructuredStorage::Commit() {
    if (!m_forWriting)
        return;
    std::vector<uint8_t> bytes = Encode(*Root(), m_version);
    std::filesystem::path temp = m_path;
    temp += ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
    }
    if (ok)
        ok = ::rename(temp.c_str(), m_path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        throw CScenarioException(u"Can't save " + Quoted(m_path) + u".");
    }
    SyncFolder(m_path.parent_path());
}

}  // namespace SCENARIO

#pragma once
// What the web receiver reads from an access point: the context answer of
// "?get=context" (the race's turn state and the files waiting for it) and
// the file answers of "?get=report", "?get=prep" and "?get=message", whose
// file elements become local files. Missing required items throw
// CTransportXmlError. Plain values used on one receiver thread.
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "transport/channels/DirectClient.h"
#include "transport/core/WebAnswer.h"

class QFile;

class CXMLContextParser : public S_WEB_ENVELOPE {
public:
    struct CResult {
        int Turn = 0;
        int Num = 0;
        QString File;
        virtual ~CResult() = default;
        virtual void Parse(const pugi::xml_node& node);
    };
    struct CBrHypercast : CResult {
        QString Race;
        void Parse(const pugi::xml_node& node) override;
    };
    struct CMessage : CResult {
        QString Race;
        QString Game;
        void Parse(const pugi::xml_node& node) override;
    };

    // Reads a whole context answer; throws CTransportXmlError for a missing
    // required item (after the envelope, which never throws).
    explicit CXMLContextParser(const std::string& bytes);

    int Turn = -1;
    int Prep = -1;
    int Races = 0;
    int Planets = 0;
    int Messages = 0;
    int RangeFirst = 0;
    int RangeLast = 0;
    QString Race;
    QString Invitation;
    std::vector<CResult> Results;
    std::vector<CBrHypercast> Hypercasts;
    std::vector<CBrHypercast> Broadcasts;
    std::vector<CMessage> MessageList;

    // The file names of results, hypercasts, broadcasts and messages, in that order.
    QStringList FileNames() const;
};

// Decodes the "direct" content of a file element: a report or message
// header, then packed blocks; only the inflated bytes are written.
class CDirectBodyDecoder {
public:
    enum Kind { Report = 0, Message = 1 };
    CDirectBodyDecoder(Kind kind, QFile& output) : m_state(kind), m_output(output) {}
    void Feed(const char* data, size_t size);
    // True when the header's size arrived whole.
    bool Complete() const { return m_remaining == 0 && !m_broken; }
    bool SawHeader() const { return m_remaining >= 0; }

private:
    void OnLine();

    int m_state;
    QFile& m_output;
    std::string m_line;
    CBlockBuffer m_packed;
    CBlockBuffer m_plain;
    int64_t m_remaining = -1;
    bool m_broken = false;
};

class S_WEB_FILE_ANSWER : public S_WEB_ENVELOPE {
public:
    enum Outcome {
        Written,  // a local file holds the content
        Empty,    // the element carries nothing to receive
        Broken,   // content that did not decode, an unknown encoding, or no such element
    };
    // Reads the envelope only; the file elements are read by WriteFile.
    void Parse(const std::string& bytes);
    // Writes the file element of that name (the first one when the name is
    // empty) into a new temporary file; path is its path when Written.
    Outcome WriteFile(const QString& name, CDirectBodyDecoder::Kind kind, QString& path);

    QString Name;

private:
    std::shared_ptr<pugi::xml_document> m_doc;
};

#pragma once
// CGameDBPrivatePages: the pages a writable view adds past the file's end, on
// their way into memory and into the file. One belongs to each CGameDBView
// and lives as long as it; it is used under the database's lock like the view.
//
// While its view is the only view of the database, the pages go into memory
// of the view's own (large pages where the system has them) instead of the
// shared file mapping, and are written to the file in large writes when the
// view closes or another view, a settling or closing of the database comes
// first: storing into new pages of a shared file mapping costs a page fault
// per page, which made that the larger part of an import. What another view
// shows is therefore always whole pages as the writer left them.
// Where the file system gives its cache large pages, a fault brings in a
// whole large page of the file, which costs less than writing the view's own
// pages at the end: the large pages past the file's end then stay the
// file's, and so does the one that holds the file's last bytes, brought in
// by writing zeros past them (see Take). When the view may not keep pages of
// its own, a thread brings the new pages of the file mapping in ahead of
// their first use instead.
//
// Kill safety: from before the file and the view's pages part ways (or the
// view writes pages past the file's end into the file itself) until the
// write that hands them over has ended, the file is marked as being written
// (see GameDBPrivatePages.cpp); a file found with the mark is refused.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class CBesideThread;
class CGameDBView;

// The large page of the system's memory (x86-64, arm64 with 4 KiB pages). A
// writable view's mapping starts on a boundary of one, so that the pages it
// keeps in memory of its own can be large pages, which the system only gives
// to ranges aligned on their size.
inline constexpr size_t kGameDBLargePage = size_t(2) << 20;

class CGameDBPrivatePages {
public:
    explicit CGameDBPrivatePages(CGameDBView& view);
    ~CGameDBPrivatePages();
    CGameDBPrivatePages(const CGameDBPrivatePages&) = delete;
    CGameDBPrivatePages& operator=(const CGameDBPrivatePages&) = delete;

    // Whether the view keeps pages in its own memory now (the only view, no other writer holding some).
    bool CanTake() const;
    // Takes the mapping from the file's end before its extension (oldEnd) up
    // to newEnd into the view's own memory, keeping what the file holds below
    // oldEnd (whole large pages past oldEnd may stay the file's own, see the
    // class comment); false (nothing changed) when the view may not or cannot.
    // The view's first pages are brought in at once; pages added to them
    // later come in while the pages before them are written (BringInAhead).
    bool Take(uint64_t oldEnd, uint64_t newEnd);
    // Where the file is to end when the large page past the view's own pages
    // is to be taken ahead of use: they are large pages and the pages in use
    // (`used` bytes) come near their end. Taken when its first page is
    // needed, the page would be cleared while the view waits. 0: not now.
    uint64_t AheadEnd(uint64_t used) const;
    // Starts bringing in the next large page of the view's own pages on a
    // thread (see WaitForPages) when the pages in use come near it: on a
    // virtual machine fresh from its host, clearing one takes a few tenths of
    // a millisecond, which the view would otherwise wait for at its first write.
    void BringInAhead(uint64_t used);
    // Takes the pages as Take does, else starts bringing the file's pages
    // from oldEnd to newEnd into the mapping on a thread (see WaitForPages).
    void TakeOrBringIn(uint64_t oldEnd, uint64_t newEnd);
    bool IsBringingIn() const { return m_BringingIn != nullptr; }
    // Waits for the pages TakeOrBringIn or BringInAhead bring in (or drops
    // what no thread has begun: those pages come in as they are first written).
    void WaitForPages();

    // Bytes of the mapping (system-page aligned) taken for pages past the
    // file's old end: the view's own, not yet written to the file, and past
    // them the file's own large pages (see Take); none when From() == To().
    bool HasPages() const { return m_To > m_From; }
    size_t From() const { return m_From; }
    size_t To() const { return m_To; }
    // Writes the pages held in the view's own memory to the file a chunk at a
    // time and maps the file over each chunk written (the addresses stay).
    // False when a write failed: the chunks written before are the file's,
    // the rest stays in memory and is written at the next chance.
    bool Publish();
    // For the view's unmapping: waits for the pages being brought in and
    // publishes; pages the write could not hand over are given up (the file
    // keeps its mark). False when some were given up: the mapping then serves
    // no other view.
    bool Release();

    // True when the view's file was left while a view wrote the pages it kept
    // in memory of its own: what that view wrote may be missing from it.
    static bool IsMarkedAsBeingWritten(const CGameDBView& view);
    // Tests: every write of a view's own pages to the file stops after `bytes`
    // of them (all of them when fewer) and calls atCut, which sees the file as
    // a process killed there would leave it; the write then goes on. An empty
    // atCut ends it.
    static void SetPublishCutForTesting(size_t bytes, std::function<void()> atCut);
    // Tests: whether the large pages past the file's end may stay the file's
    // own (see Take) where the file system allows; else every page taken is
    // kept in the view's own memory, as on a system that does not.
    static void SetFilePagesForTesting(bool allowed);

private:
    // Whether the file's cache brought in the large page at `at` (a large
    // page of the view's shared mapping past the file's end) as one page.
    static bool FileTakesLargePages(uint8_t* at);
    // FileTakesLargePages, known for the file's device once it said so.
    static bool FilePagesOf(int file, uint8_t* at);
    // Writes zeros from the file's end (oldEnd, within [from, to)) up to `to`,
    // all fallocated zeros already: the file reads the same, and its cache
    // has the pages, in runs as large as the write allows. False when a write failed.
    bool ZeroFilePages(size_t from, uint64_t oldEnd, size_t to);
    // Clears the mark this view set in the file (see Publish).
    void ClearWritingMark();

    CGameDBView& m_View;
    size_t m_From = 0;
    size_t m_To = 0;
    // The view's own pages end here; from it to m_To the pages are the
    // file's, asked for in large pages (see Take).
    size_t m_OwnTo = 0;
    enum EFilePages { kFilePagesUnknown, kFilePagesLarge, kNoFilePages };
    EFilePages m_FilePages = kFilePagesUnknown;
    // The view's own pages below it are brought in, or being brought in.
    size_t m_BroughtIn = 0;
    // The view marked the file as being written (see Publish).
    bool m_MarkedInFile = false;
    // The thread of TakeOrBringIn or BringInAhead that brings the pages in.
    std::unique_ptr<CBesideThread> m_BringingIn;
};

#pragma once
// CProgressPane: the progress pane of the main frame's status bar. It belongs
// to one owner at a time (a worker's thread id, a route guess): Begin by
// another owner is ignored while one holds it, and only the owner's steps and
// end count. The owner's share is filled with the highlight colour.
//
// Threads: the user-interface thread only; workers post their steps there.
#include <QWidget>
#include <cstdint>

class CProgressPane : public QWidget {
public:
    explicit CProgressPane(QWidget* parent = nullptr);

    void Begin(uint64_t owner, float total);
    void Step(uint64_t owner, float position);
    void End(uint64_t owner);
    uint64_t Owner() const { return m_owner; }
    float Total() const { return m_total; }
    float Position() const { return m_position; }
    // Width of the filled part, in pixels.
    int Fill() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    float m_total = 0;
    float m_position = 0;
    uint64_t m_owner = 0;
};

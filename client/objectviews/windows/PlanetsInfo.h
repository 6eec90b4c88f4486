#pragma once
// The planet information pane of the star map's side panel: nineteen
// read-only fields filled from the planet record the map hands it.
// PlanetInfoTexts is the pane without a window (which text each field shows);
// CPlanetsInfo is the pane. UI thread only.
#include <QLabel>
#include <QWidget>
#include <array>
#include <map>

#include "client/turndata/DropRecords.h"

// The fields by the control ids they had in the pane's dialog, in the pane's order.
constexpr std::array<int, 19> kPlanetInfoFields = {1050, 1056, 1051, 1052, 1053, 1054, 1057, 1058, 1055, 1010,
                                                   1232, 1233, 1063, 1064, 1067, 1253, 1065, 1066, 1068};

// Control id -> text. clear: the number fields show "0.00", the text fields nothing.
std::map<int, QString> PlanetInfoTexts(const DROP::S_DROPPLANET& planet, bool clear, uint32_t options);
// Production per turn: industry x 0.75 + population x 0.25, or 0.9 and 0.1
// when option 0x10 is set without 0x10000.
float PlanetInfoProduction(const DROP::S_DROPPLANET& planet, uint32_t options);

// What the map hands the pane.
struct S_PLANETINFORECORD {
    DROP::S_DROPPLANET planet;
    uint8_t clear = 0;
    int32_t options = 0;
};

class CPlanetsInfo : public QWidget {
    Q_OBJECT
public:
    explicit CPlanetsInfo(QWidget* parent = nullptr);
    void Fill(const S_PLANETINFORECORD& record);
    QString FieldText(int controlId) const;

signals:
    // Escape: the pane's frame closes (a frame base around it closes itself).
    void CloseRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::map<int, QLabel*> m_fields;
};

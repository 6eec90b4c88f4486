#pragma once
// CNewVersionDialog: tells the user that a newer race database is
// published, with its description; "Download" ends it with OK, "More info"
// opens the description's page and leaves the dialog open. It downloads nothing.
#include <QDialog>

#include "racebrowser/RaceDatabaseUpdater.h"

class CNewVersionDialog : public QDialog, public AUTO::S_VERDESCRIPTOR {
    Q_OBJECT
public:
    explicit CNewVersionDialog(const AUTO::S_VERDESCRIPTOR& description, QWidget* parent = nullptr);
};

#pragma once
// The program's factory of the options dialog's transport panel: the
// transport library's CTRNOptions over a copy of the settings, which it
// edits in place; after each change the page gets the whole copy back in
// the archive form.
//
// Threads: user-interface thread only.
#include "client/shell/options/OptionsLinks.h"

class CTransportPanelFactory final : public IOptionsTransportPanelFactory {
public:
    std::unique_ptr<IOptionsTransportPanel> Create(QWidget* parent, bool forGame, const QByteArray& settings,
                                                   ChangedFn changed) override;
};

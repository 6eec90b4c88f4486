#include "transport/channels/Channels.h"

#include "transport/channels/MailSend.h"
#include "transport/channels/MaildirMail.h"
#include "transport/channels/POP3Receiver.h"
#include "transport/channels/PathContainer.h"
#include "transport/core/Transport.h"

void RegisterTransportChannels() {
    CTransport* transport = CTransport::GetInstance();
    CTransportChannels channels = transport->Channels();
    channels.mail = &SendByMail;
    channels.mapi = &SendToMaildir;
    channels.containers = [](const QString& game,
                             const S_TRANSPORT_CONNECTION_MODE& mode) -> std::unique_ptr<CThreadWrapper> {
        switch (mode.TransferMode) {
            case 0:
                return std::make_unique<CPathContainer>(mode.Offline);
            case 2:
                return std::make_unique<CPOP3Container>(game, mode.SMTPPOP3);
            case 3:
                return std::make_unique<CMAPIContainer>(mode.MAPI, game);
            default:
                return nullptr;  // the direct and web receivers are not part of this library yet
        }
    };
    transport->SetChannels(channels);
}

#pragma once
// Plugs the channels of this library into the transport: mail sending, the
// mail-folder sending and the receiving containers of the folder, POP3 and
// mail-folder modes. Call once before CTransport::Init (the shared library
// does it when it loads).
void RegisterTransportChannels();

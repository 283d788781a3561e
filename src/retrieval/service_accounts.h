#pragma once
// The accounts some services ask for (CIMIS over SFTP): the login a download carries, the texts a
// line fails with when the account is missing or refused, and the masking of every secret the
// services hold (passwords, API keys) wherever a text made from a connection can carry one.
#include <string>

#include "platform/net/net.h"
#include "session/retrieval_state.h"

namespace fw {

// "<service> needs an account: see the README's services table"
std::string needsAccountText(const std::string& service);

// The service's login from its setup keys; the known-hosts file is "<Service> Known Hosts=", else
// the user's ~/.ssh/known_hosts. Empty when no user is given.
net::Login serviceLogin(const RetrievalState& state, const std::string& service);

// Why the service cannot be asked with the account it has: no user, neither a password nor a key
// file, a key file or known-hosts file that is not there. Empty when it can be asked.
std::string accountProblem(const RetrievalState& state, const std::string& service);

// The line's error text for a download over SFTP that failed to open, by why it failed; `file` is
// the path asked for (after the server), named when the server has no such file.
std::string sftpOpenFailureText(const RetrievalState& state, const std::string& service, net::OpenFailure why,
                                const std::string& openError, const std::string& file = {});

// The line's error text for a file the server answered it does not have, over SFTP or FTP alike:
// "<service>: no file <file> on the server", then the download layer's own words in brackets.
std::string noFileText(const RetrievalState& state, const std::string& service, const std::string& openError,
                       const std::string& file);

// The text with every password and API key the services hold shown as "***", and any
// "user:password@" or "password=" it holds besides (the database's masking routine).
std::string maskServiceSecrets(const RetrievalState& state, const std::string& text);

}  // namespace fw

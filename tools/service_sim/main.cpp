// lumora_service_sim [--address A] [--port N] [--control-port N] PROVISIONING.json
//
// Serves every .test host of the provisioning file over HTTPS on 127.0.0.1 (or
// another loopback address, so that only a proxy told of it reaches it)
// with the certificate in LUMORA_SIM_CERT / LUMORA_SIM_KEY (scripts/sim-env
// makes them), and the control interface over plain HTTP on loopback.
#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "simulator.h"

namespace {
[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "lumora_service_sim: " << problem << "\n"
              << "usage: lumora_service_sim [--address A] [--port N] [--control-port N] PROVISIONING.json\n";
    std::exit(2);
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// With LUMORA_SIM_UNTRUSTED_CERT / _KEY, a host whose group is in the
// "untrusted" mode gets that certificate, chosen by the name the client asks
// for in the handshake.
struct UntrustedCertificate {
    SSL_CTX* context = nullptr;
    const sim::Simulator* simulator = nullptr;
};

int chooseCertificate(SSL* ssl, int*, void* arg) {
    const auto* untrusted = static_cast<UntrustedCertificate*>(arg);
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    if (name && untrusted->simulator->presentsUntrustedCertificate(name)) SSL_set_SSL_CTX(ssl, untrusted->context);
    return SSL_TLSEXT_ERR_OK;
}

void offerUntrustedCertificate(httplib::SSLServer& https, UntrustedCertificate& untrusted) {
    const auto cert = env("LUMORA_SIM_UNTRUSTED_CERT");
    const auto key = env("LUMORA_SIM_UNTRUSTED_KEY");
    if (cert.empty() || key.empty()) return;
    untrusted.context = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(untrusted.context, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(untrusted.context, key.c_str(), SSL_FILETYPE_PEM) != 1)
        usage("cannot load the certificate " + cert);
    // No resumed sessions: each handshake shows the certificate of the moment.
    SSL_CTX_set_session_cache_mode(https.ssl_context(), SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(https.ssl_context(), 0);
    SSL_CTX_set_tlsext_servername_callback(https.ssl_context(), chooseCertificate);
    SSL_CTX_set_tlsext_servername_arg(https.ssl_context(), &untrusted);
}

void configure(httplib::Server& server) {
    // Many keep-alive connections from the browser each hold a worker.
    server.new_task_queue = [] { return new httplib::ThreadPool(48); };
    server.set_keep_alive_timeout(3);
    // No SO_REUSEPORT: a second server on the same port must fail, not share it.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
}
}  // namespace

int main(int argc, char** argv) {
    int port = 443;
    int controlPort = 8090;
    std::string address = "127.0.0.1";
    std::string provisioningPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if ((arg == "--port" || arg == "--control-port") && i + 1 < argc) {
            try {
                (arg == "--port" ? port : controlPort) = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                usage(arg + " needs a number");
            }
        } else if (!arg.empty() && arg[0] != '-' && provisioningPath.empty()) {
            provisioningPath = arg;
        } else {
            usage("unexpected argument " + arg);
        }
    }
    if (provisioningPath.empty()) usage("no provisioning file");
    const auto cert = env("LUMORA_SIM_CERT");
    const auto key = env("LUMORA_SIM_KEY");
    if (cert.empty() || key.empty()) usage("LUMORA_SIM_CERT and LUMORA_SIM_KEY are unset (run inside scripts/sim-env)");

    nlohmann::ordered_json provisioning;
    try {
        std::ifstream file(provisioningPath);
        if (!file) usage("cannot read " + provisioningPath);
        provisioning = nlohmann::ordered_json::parse(file);
    } catch (const std::exception& e) {
        usage(provisioningPath + ": " + e.what());
    }

    // The simulator never outlives whoever started it (a test killed on time-out).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Answers are written to connections that tests drop on purpose.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // the worker threads inherit the mask

    std::unique_ptr<sim::Simulator> simulator;
    try {
        simulator = std::make_unique<sim::Simulator>(provisioning);
    } catch (const std::exception& e) {
        usage(provisioningPath + ": " + e.what());
    }
    httplib::SSLServer https(cert.c_str(), key.c_str());
    if (!https.is_valid()) usage("cannot load the certificate " + cert);
    UntrustedCertificate untrusted{nullptr, simulator.get()};
    offerUntrustedCertificate(https, untrusted);
    httplib::Server control;
    configure(https);
    simulator->serve(https);
    simulator->control(control);
    if (!https.bind_to_port(address, port)) usage("cannot listen on " + address + ":" + std::to_string(port));
    if (!control.bind_to_port("127.0.0.1", controlPort))
        usage("cannot listen on 127.0.0.1:" + std::to_string(controlPort));

    std::thread httpsThread([&] { https.listen_after_bind(); });
    std::thread controlThread([&] { control.listen_after_bind(); });
    std::cout << "lumora_service_sim: serving " << simulator->hosts().size() << " hosts on https://" << address << ":" << port
              << ", control on http://127.0.0.1:" << controlPort << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    https.stop();
    control.stop();
    httpsThread.join();
    controlThread.join();
    return 0;
}

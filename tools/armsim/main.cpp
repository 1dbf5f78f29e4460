// armsim: the ARM controller simulator. Listens on 127.0.0.1 (port 0: any),
// prints "port N" first and then one flushed line per event, serving many
// connections until SIGTERM or SIGINT.
#include "tools/armsim/armsim_core.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char** argv)
{
    armsim::Options options;
    std::string error;
    if (!armsim::parseOptions(argc - 1, argv + 1, options, error)) {
        std::fprintf(stderr, "armsim: %s\n"
                             "usage: armsim --port P [--state N[,detail=D]] [--job-ms MS] [--hex] [--store DIR] "
                             "[--fault KIND[,group=G][,sub=S][,count=N][,ms=M][,value=V][,after=B]]...\n"
                             "       [--log FILE] [--log-ms MS] [--error-file FILE] [--firmware-words W,...]\n"
                             "       [--versions DEV,FW,FPGA,THIRD,TIME,PANEL] [--curve FILE] [--curve-chunk N]\n"
                             "       [--selfcheck MS[,code=C][,detail=D]]\n"
                             "       [--records FILE] [--state-seq S[:D],...] [--final-ms MS]\n"
                             "       [--focus-samples V,V,... [--focus-code C] [--focus-length N] [--focus-badsum]]\n"
                             "  KIND: drop delay badsum short disconnect wronggroup oversize refuse\n"
                             "        code (group=G[,sub=S],value=V: the reply carries code V; group 4 is the\n"
                             "        end-of-transfer packet) cut (after=B: close once B bytes of a stream arrived)\n",
                     error.c_str());
        return 2;
    }
    // The worker threads inherit the blocked signals; only sigwait takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    armsim::Server server(options, [](const std::string& line) {
        std::fprintf(stdout, "%s\n", line.c_str());
        std::fflush(stdout);
    });
    if (!server.listen(error)) {
        std::fprintf(stderr, "armsim: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stdout, "port %d\n", server.port());
    std::fflush(stdout);
    server.startAccepting();
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}

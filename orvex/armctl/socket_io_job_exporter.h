// CKSocketIOJobExporter: the TCP byte channel to an ARM controller, wrapped
// as a job sink so that a compiled job streams into it like into a file and
// the request/reply engine (CKArmCmdIO) sends packets through it and polls
// replies from it. A command creates one from the device's address, port and
// time-out, connects it, uses it for one operation, closes it
// (closeConnection) and deletes it; there is no long-lived connection.
//
// Seams: reachability (ICMP echo; tools and tests put in a fake) and the
// sleep between send attempts. connectWithWait runs its worker behind the
// program's wait box (platform/wait_box.h).
#pragma once

#include "orvex/jobs/job_exporter.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <cstddef>
#include <functional>
#include <string>

// Whether a host answers before a connect is tried.
class IKReachability {
public:
    virtual ~IKReachability() = default;
    // True when the host answered; on failure `why` may receive a reason
    // (left empty when the host simply did not answer).
    virtual bool ping(const CString& host, int count, int timeoutMs, CString& why) = 0;
};

// ICMP echo through the platform layer: a datagram ICMP socket, or a raw one
// when privileged; "ICMP echo is not permitted on this system" when neither
// can be opened.
class CKIcmpReachability : public IKReachability {
public:
    bool ping(const CString& host, int count, int timeoutMs, CString& why) override;
};

// Every host is reachable (developers' tools, tests).
class CKAlwaysReachable : public IKReachability {
public:
    bool ping(const CString&, int, int, CString&) override { return true; }
};

class CKSocketIOJobExporter : public CKJobExporter {
public:
    static constexpr int DEFAULT_PORT = 5000;
    static constexpr int DEFAULT_TIMEOUT_MS = 2000;
    // The reachability test every connect runs first.
    static constexpr int PING_COUNT = 1;
    static constexpr int PING_TIMEOUT_MS = 500;
    // Sends: six attempts, 1000 ms apart.
    static constexpr int SEND_ATTEMPTS = 6;
    static constexpr int SEND_RETRY_MS = 1000;

    CKSocketIOJobExporter(const CString& host, int port = DEFAULT_PORT, int timeoutMs = DEFAULT_TIMEOUT_MS);
    // Closes a socket its user left open, so no descriptor leaks.
    ~CKSocketIOJobExporter() override;

    // The open slot answers whether the socket is connected (it never connects).
    bool open() override { return isConnected(); }
    // Sends the whole buffer (see the .cpp for the retry rule).
    bool write(const void* bytes, int length) override;

    bool ping(int count, int timeoutMs);
    // Ping, then connect on the calling thread, showing the boxes of a
    // failure when asked (else the text of the failure goes to getErrorText).
    bool connect(bool withBoxes);
    // Ping, then connect with boxes on a worker while the wait box shows
    // "network is connecting", polled every 500 ms; the worker's boxes show
    // once the box has closed. Returns the connected flag.
    bool connectWithWait();
    static constexpr int CONNECT_POLL_MS = 500;
    bool isConnected() const { return m_bConnected; }

    // Receives one framed packet into `buffer` (at most `capacity` bytes),
    // resuming after the `received` bytes already in it: 1 complete with the
    // right sum, 3 complete with a wrong sum, 0 not complete yet (nothing
    // more has arrived), 2 failed (the peer closed, a socket error, or a
    // length field below head plus sum or above the capacity). The short form
    // has a 6-byte head, the other an 8-byte head.
    int receivePacket(BYTE* buffer, int capacity, int& received);
    int receiveShortPacket(BYTE* buffer, int capacity, int& received);
    // One receive of up to `count` bytes, adding what arrived to `received`;
    // false on an error (also "nothing yet") or when the peer has closed.
    bool receive(BYTE* buffer, int count, int& received);
    // Blocks until data may be read or `ms` pass.
    virtual void waitForData(int ms);
    // True once the peer has closed or reset the connection.
    bool peerClosed() const { return m_bPeerClosed; }

    // Waits 50 ms, closes the socket, not connected; always true.
    bool closeConnection();

    static CString socketErrorName(int code);
    static bool verifyChecksum(const BYTE* packet, int length);

    int getLastError() const { return m_iLastError; }
    CString getErrorText() const { return m_sError; }
    int getTimeout() const { return m_iTimeout; }
    int getPort() const { return m_iPort; }
    CString getHost() const;
    // "127.0.0.1, port 5000": the peer the link tries, as its failures name
    // it.
    CString peerText() const;

    void setReachability(IKReachability* reachability) { m_pReachability = reachability; }
    void setSleep(std::function<void(int)> sleep) { m_sleep = std::move(sleep); }
    // The program-wide default (tools and tests set it); null restores the
    // built-in ICMP test.
    static void setDefaultReachability(IKReachability* reachability);

protected:
    // The raw socket calls; scripted channels in tests replace them. Results
    // as send/recv: bytes, 0 (receive: the peer closed), -1 with `err` set
    // to the errno value.
    virtual long rawSend(const BYTE* data, size_t length, int& err);
    virtual long rawReceive(BYTE* data, size_t length, int& err);
    virtual bool rawWaitWritable(int ms);
    virtual void rawClose();
    // Marks the object connected on a channel it did not open itself.
    void attachConnected(int handle);
    void sleepMs(int ms);

private:
    bool connectNow(bool withBoxes);
    // The failure of text `id`, with the peer named (boxed or kept as the
    // error text).
    void connectFailed(bool withBoxes, UINT id);
    int receiveFramed(BYTE* buffer, int capacity, int& received, int headSize);
    void storeError(int errnoValue);
    void dropSocket();

    int m_iSocket = -1;
    std::string m_sHost; // the address in the narrow code page
    int m_iPort;
    bool m_bConnected = false;
    int m_iLastError = 0;
    CString m_sError;
    int m_iTimeout;
    bool m_bPeerClosed = false;
    IKReachability* m_pReachability = nullptr;
    std::function<void(int)> m_sleep;
};

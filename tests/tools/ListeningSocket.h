#pragma once
// A port held by another program: a socket listening on all addresses at a port the system chose.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Release frees the port.
class ListeningSocket
{
public:
    ListeningSocket()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof where;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
            ::listen(m_socket, 1) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&where), &length) == 0)
            m_port = ntohs(where.sin_port);
    }
    ~ListeningSocket() { Release(); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    unsigned short Port() const { return m_port; }
    void Release()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

private:
    int m_socket = -1;
    unsigned short m_port = 0;
};

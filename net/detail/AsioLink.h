#pragma once

// Private to the connection classes and the desk server: the Asio members of
// NetworkConnection.

#include "net/NetworkConnection.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <optional>

struct NetworkConnection::Link
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket{io};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
};

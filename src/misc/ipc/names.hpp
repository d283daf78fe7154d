#pragma once
// Names of the shared-memory objects of a service. They carry the user id, so that users never share one.

#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace velmor::misc::ipc {

Status check_prefix(std::string_view prefix);
Status check_service_name(std::string_view name);

// "/<prefix><uid>_<hash of the service name>"
std::string service_resource_name(std::string_view prefix, std::string_view service);
// The service's name followed by the service instance, the publisher place and the segment epoch.
std::string data_resource_name(std::string_view service_resource, std::uint64_t instance, std::uint32_t publisher,
                               std::uint64_t epoch);

}  // namespace velmor::misc::ipc

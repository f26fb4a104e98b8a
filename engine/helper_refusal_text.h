// What the user reads when the helper that asks for root's rights was refused
// or failed: what happened and what to do, in sentences. The layer asks for the
// helper only when Kelvory does not run as root, so "or run Kelvory as root" is
// always advice to someone who is not.
#pragma once

#include <string>

#include "platform/kxservices.h"

std::string DescribeHelperRefusal(const KXHELPERREFUSAL& refusal);

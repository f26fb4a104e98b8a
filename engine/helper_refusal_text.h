// What the user reads when the helper that asks for root's rights was refused
// or failed: what happened and what to do, in sentences.
#pragma once

#include <string>

#include "platform/kxservices.h"

std::string DescribeHelperRefusal(const KXHELPERREFUSAL& refusal);

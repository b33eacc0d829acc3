#include <gtest/gtest.h>

#include "nfe/component/NFeXmlReader.h"

// the topics header
#pragma once

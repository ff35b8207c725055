// a file of a folder inside a topic
#pragma once

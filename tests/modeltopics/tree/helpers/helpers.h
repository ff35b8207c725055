// a file of a folder that is no topic
#pragma once

// the model object
#pragma once

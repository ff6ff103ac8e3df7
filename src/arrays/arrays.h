// The whole array layer in one include.
#pragma once

#include "arrays/array_generators.h"
#include "arrays/base/dtype.h"
#include "arrays/base/errors.h"
#include "arrays/base/ndarray.h"
#include "arrays/base/shape_iterator.h"
#include "arrays/base/slice.h"
#include "arrays/expressions/fft.h"
#include "arrays/expressions/histogram.h"
#include "arrays/expressions/math_functions.h"
#include "arrays/expressions/rearrange.h"
#include "arrays/expressions/reductions.h"

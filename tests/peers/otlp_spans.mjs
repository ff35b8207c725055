// Serialises spans the way the OpenTelemetry SDK's own OTLP/JSON exporter does, for comparison with our
// exporter's request body. Reads {"serviceVersion", "spans": [...]} from the file named by the first
// argument (each span: traceID, spanID, parentSpanID?, name, start and end as [seconds, nanoseconds],
// attributes, isError), builds SDK span records and prints JsonTraceSerializer.serializeRequest's text.
//
// Differences that OTLP/JSON reads the same either way are evened out before printing: the SDK writes a
// 64-bit integer attribute as a JSON number (we write the string form of the protobuf JSON mapping), it
// adds the optional span "flags", and it writes fields at their zero value (dropped counts of 0, empty
// event and link lists), which protobuf's JSON mapping reads the same as absent ones.
import { readFileSync } from 'node:fs';
import { JsonTraceSerializer } from '@opentelemetry/otlp-transformer';
import { resourceFromAttributes } from '@opentelemetry/resources';
import { SpanKind, SpanStatusCode, TraceFlags } from '@opentelemetry/api';

const input = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const resource = resourceFromAttributes({ 'service.name': 'quv-mac', 'service.version': input.serviceVersion });
const scope = { name: 'quv-mac', version: input.serviceVersion };

const spans = input.spans.map((s) => ({
  name: s.name,
  kind: SpanKind.INTERNAL,
  spanContext: () => ({ traceId: s.traceID, spanId: s.spanID, traceFlags: TraceFlags.SAMPLED }),
  parentSpanContext: s.parentSpanID
    ? { traceId: s.traceID, spanId: s.parentSpanID, traceFlags: TraceFlags.SAMPLED, isRemote: false }
    : undefined,
  startTime: s.start,
  endTime: s.end,
  duration: [0, 0],
  status: { code: s.isError ? SpanStatusCode.ERROR : SpanStatusCode.OK },
  attributes: s.attributes,
  links: [],
  events: [],
  ended: true,
  resource,
  instrumentationScope: scope,
  droppedAttributesCount: 0,
  droppedEventsCount: 0,
  droppedLinksCount: 0,
}));

const body = JSON.parse(new TextDecoder().decode(JsonTraceSerializer.serializeRequest(spans)));
const even = (value) => {
  if (Array.isArray(value)) return value.map(even);
  if (value === null || typeof value !== 'object') return value;
  const out = {};
  for (const [key, inner] of Object.entries(value)) {
    if (key === 'flags') continue;
    if (key.startsWith('dropped') && inner === 0) continue;
    if ((key === 'events' || key === 'links') && Array.isArray(inner) && inner.length === 0) continue;
    out[key] = key === 'intValue' && typeof inner === 'number' ? String(inner) : even(inner);
  }
  return out;
};
process.stdout.write(JSON.stringify(even(body)));

// Reads one streamed answer, or the model list and details, from a (fake) model server with the vendor's
// official npm client and prints what the client made of it as one JSON line:
// node model_clients.mjs <anthropic|openai|ollama|anthropic-models|openai-models|ollama-models> <base URL>
import Anthropic from '@anthropic-ai/sdk';
import OpenAI from 'openai';
import { Ollama } from 'ollama';

const [protocol, base] = process.argv.slice(2);

async function anthropic() {
  const client = new Anthropic({ apiKey: 'sk-ant-test', baseURL: base, maxRetries: 0 });
  const stream = client.messages.stream({
    model: 'claude-test', max_tokens: 100, messages: [{ role: 'user', content: 'hi' }],
  });
  const message = await stream.finalMessage();
  return {
    content: message.content,
    stop_reason: message.stop_reason,
    usage: {
      input_tokens: message.usage.input_tokens,
      output_tokens: message.usage.output_tokens,
      cache_read_input_tokens: message.usage.cache_read_input_tokens,
      cache_creation_input_tokens: message.usage.cache_creation_input_tokens,
    },
  };
}

async function openai() {
  const client = new OpenAI({ apiKey: 'sk-test', baseURL: base, maxRetries: 0 });
  const stream = await client.chat.completions.create({
    model: 'gpt-test', messages: [{ role: 'user', content: 'hi' }], stream: true,
    stream_options: { include_usage: true },
  });
  let content = '';
  let reasoning = '';
  let finish = null;
  let usage = null;
  const calls = {};
  for await (const chunk of stream) {
    if (chunk.usage) usage = chunk.usage;
    for (const choice of chunk.choices) {
      if (choice.delta?.content) content += choice.delta.content;
      if (choice.delta?.reasoning_content) reasoning += choice.delta.reasoning_content;
      for (const call of choice.delta?.tool_calls ?? []) {
        const entry = (calls[call.index] ??= { id: '', name: '', arguments: '' });
        if (call.id) entry.id = call.id;
        if (call.function?.name) entry.name += call.function.name;
        if (call.function?.arguments) entry.arguments += call.function.arguments;
      }
      if (choice.finish_reason) finish = choice.finish_reason;
    }
  }
  const tool_calls = Object.keys(calls).sort((a, b) => a - b).map((k) => ({
    id: calls[k].id, name: calls[k].name, input: JSON.parse(calls[k].arguments),
  }));
  return { content, reasoning, tool_calls, finish_reason: finish, usage };
}

async function ollama() {
  const client = new Ollama({ host: base });
  const parts = await client.chat({ model: 'llama-test', messages: [{ role: 'user', content: 'hi' }], stream: true });
  let content = '';
  let thinking = '';
  const tool_calls = [];
  let last = null;
  for await (const part of parts) {
    content += part.message?.content ?? '';
    thinking += part.message?.thinking ?? '';
    for (const call of part.message?.tool_calls ?? []) tool_calls.push(call.function);
    last = part;
  }
  return {
    content, thinking, tool_calls, done: last?.done, done_reason: last?.done_reason,
    prompt_eval_count: last?.prompt_eval_count, eval_count: last?.eval_count,
  };
}

async function anthropicModels() {
  const client = new Anthropic({ apiKey: 'sk-ant-test', baseURL: base, maxRetries: 0 });
  const models = [];
  for await (const model of client.models.list()) models.push(model);
  return { models };
}

async function openaiModels() {
  const client = new OpenAI({ apiKey: 'sk-test', baseURL: base, maxRetries: 0 });
  const models = [];
  for await (const model of client.models.list()) models.push(model);
  return { models };
}

async function ollamaModels() {
  const client = new Ollama({ host: base });
  const tags = await client.list();
  const running = await client.ps();
  const shown = await client.show({ model: 'qwen2' });
  return {
    tags: tags.models.map((m) => m.name),
    ps: running.models.map((m) => ({ name: m.name, context_length: m.context_length })),
    show: { parameters: shown.parameters, model_info: shown.model_info, capabilities: shown.capabilities },
  };
}

const run = {
  anthropic, openai, ollama,
  'anthropic-models': anthropicModels, 'openai-models': openaiModels, 'ollama-models': ollamaModels,
}[protocol];
try {
  process.stdout.write(JSON.stringify(await run()) + '\n');
} catch (error) {
  process.stdout.write(JSON.stringify({ error: String(error?.message ?? error) }) + '\n');
  process.exitCode = 1;
}

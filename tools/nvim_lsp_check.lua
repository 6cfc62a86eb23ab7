-- Drives logicalline-lsp from Neovim's own LSP client (Neovim 0.7 and later), run by
-- tools/nvim_lsp_check.py: opens a file, attaches the server, applies random edits through the
-- buffer API (so that Neovim computes and sends each didChange itself) with undo among them, and
-- after each edit writes the buffer's text and the server's outline as one JSON line.
-- Settings come from the environment: LL_FILE, LL_SERVER (a JSON list: the command), LL_ENCODING,
-- LL_FILEFORMAT, LL_EDITS, LL_SEED, LL_OUT.
local env = vim.env
local out = assert(io.open(env.LL_OUT, "w"))

local function fail(message)
  out:write(vim.fn.json_encode({ error = message }) .. "\n")
  out:close()
  vim.cmd("cquit 1")
end

vim.o.undolevels = 1000
vim.cmd("edit " .. vim.fn.fnameescape(env.LL_FILE))
local buffer = vim.api.nvim_get_current_buf()
vim.bo[buffer].fileformat = env.LL_FILEFORMAT

local encoding = env.LL_ENCODING
local capabilities = vim.lsp.protocol.make_client_capabilities()
capabilities.general = { positionEncodings = { encoding } }
capabilities.offsetEncoding = { encoding }
local client_id = vim.lsp.start_client({
  name = "logicalline-lsp",
  cmd = vim.fn.json_decode(env.LL_SERVER),
  root_dir = vim.fn.fnamemodify(env.LL_FILE, ":h"),
  capabilities = capabilities,
  offset_encoding = encoding,
  flags = { debounce_text_changes = 0 },
})
if not client_id then fail("the server did not start") end
vim.lsp.buf_attach_client(buffer, client_id)
if not vim.wait(20000, function()
  local client = vim.lsp.get_client_by_id(client_id)
  return client ~= nil and client.initialized
end, 10) then
  fail("the server did not initialize")
end

-- Text put in at random places: non-ASCII and astral characters, line breaks (a list of lines),
-- brackets, quotes and whole definitions.
local fragments = {
  { "" }, { "x" }, { "é" }, { "😀" }, { "𐐀" }, { "", "" }, { "(" }, { ")" }, { "[" }, { "]" },
  { "{" }, { "}" }, { "'" }, { '"' }, { '"""' }, { "#é" }, { "\\", "" }, { ":" }, { "    " },
  { "def 𐐀f(a,", "" }, { "class Ü😀C:", "    pass", "" }, { "@dec", "" },
  { "async def g():", "  return '😀'", "" }, { "x = '''é", "", "'''", "" },
}
math.randomseed(tonumber(env.LL_SEED))

local function characters(line)
  return (vim.str_utfindex(line))
end

local function random_place()
  local count = vim.api.nvim_buf_line_count(buffer)
  local row = math.random(0, count - 1)
  local line = vim.api.nvim_buf_get_lines(buffer, row, row + 1, true)[1]
  return row, vim.str_byteindex(line, math.random(0, characters(line)))
end

local function random_edit()
  local row, column = random_place()
  local end_row, end_column = row, column
  local count = vim.api.nvim_buf_line_count(buffer)
  if math.random() < 0.3 and row + 1 < count then  -- over a line break
    end_row = row + 1
    local line = vim.api.nvim_buf_get_lines(buffer, end_row, end_row + 1, true)[1]
    end_column = vim.str_byteindex(line, math.random(0, math.min(characters(line), 3)))
  else
    local line = vim.api.nvim_buf_get_lines(buffer, row, row + 1, true)[1]
    local last = characters(line)
    local first = vim.str_utfindex(line, column)
    end_column = vim.str_byteindex(line, math.min(last, first + math.random(0, 4)))
  end
  local text = fragments[math.random(#fragments)]
  vim.api.nvim_buf_set_text(buffer, row, column, end_row, end_column, text)
end

-- Whole statements put at a line's start with its indentation: the text often still parses.
local statements = {
  { "x = 'é😀'", "" }, { "def 𐐀f(a,", "      b): pass", "" }, { "class Ü:", "    pass", "" },
  { "@dec", "async def g(): pass", "" }, { "if x:", "    def h(): return (1,", " 2)", "" },
}

local function insert_statement()
  local row = math.random(0, vim.api.nvim_buf_line_count(buffer) - 1)
  local line = vim.api.nvim_buf_get_lines(buffer, row, row + 1, true)[1]
  local indent = line:match("^ *")
  local text = {}
  for i, part in ipairs(statements[math.random(#statements)]) do
    text[i] = (part ~= "" and indent or "") .. part
  end
  vim.api.nvim_buf_set_text(buffer, row, 0, row, 0, text)
end

local function outline()
  local params = { textDocument = { uri = vim.uri_from_bufnr(buffer) } }
  local answers = vim.lsp.buf_request_sync(buffer, "textDocument/documentSymbol", params, 20000)
  local answer = answers and answers[client_id]
  if not answer or answer.err then fail("no outline: " .. vim.inspect(answer)) end
  return answer.result
end

local separator = ({ unix = "\n", dos = "\r\n", mac = "\r" })[env.LL_FILEFORMAT]
local depth = 0  -- edits not undone: undo comes back often to texts that parse
for _ = 1, tonumber(env.LL_EDITS) do
  if depth > 2 or (depth > 0 and math.random() < 0.4) then
    vim.cmd("silent! undo")
    depth = depth - 1
  else
    if math.random() < 0.5 then insert_statement() else random_edit() end
    depth = depth + 1
  end
  vim.cmd("let &undolevels = &undolevels")  -- each edit its own undo step
  local lines = vim.api.nvim_buf_get_lines(buffer, 0, -1, true)
  local text = table.concat(lines, separator)
  if vim.bo[buffer].eol then text = text .. separator end
  out:write(vim.fn.json_encode({ text = text, outline = outline() }) .. "\n")
end
out:close()
vim.lsp.stop_client(client_id)
vim.wait(2000, function() return vim.lsp.get_client_by_id(client_id) == nil end, 10)
vim.cmd("qall!")
